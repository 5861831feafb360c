/*
 * Gives the text of a screen-flow state; the views point at string literals, so they stay valid
 * for the whole run.
 */
#include "core/game_state.hpp"

namespace hf {

std::string_view GameStateName(GameState s) {
  switch (s) {
    case GameState::Login: return "Login";
    case GameState::Signup: return "Signup";
    case GameState::Lobby: return "Lobby";
    case GameState::Gameplay: return "Gameplay";
    case GameState::Result: return "Result";
    case GameState::Transaction: return "Transaction";
    case GameState::QuizLevel: return "QuizLevel";
    case GameState::QuizDuel: return "QuizDuel";
    case GameState::MainScene: return "MainScene";
    case GameState::Quickgame: return "Quickgame";
    case GameState::EndGame: return "EndGame";
    case GameState::ResDuel: return "ResDuel";
  }
  // Reached only by a value outside the enumerators, such as 12 cast to GameState.
  return "Unknown";
}

}  // namespace hf
