#pragma once
#include <cstdint>
#include <string_view>

namespace hf {

// Where the player is in the screen flow.
enum class GameState : int32_t {
  Login = 0,
  Signup = 1,
  Lobby = 2,
  Gameplay = 3,
  Result = 4,
  Transaction = 5,
  QuizLevel = 6,
  QuizDuel = 7,
  MainScene = 8,
  Quickgame = 9,
  EndGame = 10,
  ResDuel = 11,
};

std::string_view GameStateName(GameState s);

}  // namespace hf
