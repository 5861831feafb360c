#pragma once
// Shared set-up of the puzzle tests: an engine of its own on the simulated
// clock, the real puzzle screen, and a generated bank of fifteen files whose
// entries say where they come from ("tr" is "FILE/ENTRY").
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/db_manager.hpp"
#include "test_paths.hpp"
#include "core/user_data.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "puzzle/char_object.hpp"
#include "puzzle/word_scramble.hpp"
#include "scenes/puzzle_screen.hpp"
#include "scenes/widgets.hpp"

namespace hf::testing {

namespace fs = std::filesystem;

inline std::string Letters(int n) {
  std::string s;
  for (char c : std::to_string(n)) s.push_back(static_cast<char>('a' + (c - '0')));
  return s;
}

// The word of file f, entry e: unique, scramblable, 5 to 8 letters.
inline std::string BankWord(int f, int e) { return "q" + Letters(f) + "x" + Letters(e) + "s"; }
inline std::string BankCategory(int f, int e) { return "Kat " + std::to_string(f) + "-" + std::to_string(e / 10); }
inline std::string BankTag(int f, int e) { return std::to_string(f) + "/" + std::to_string(e); }

// Files "1" .. "15", 90 entries each, written once per test program.
inline const fs::path& GeneratedBank() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("hf_puzzle_bank_" + std::to_string(::getpid()));
    fs::create_directories(d);
    for (int f = 1; f <= 15; ++f) {
      std::ofstream out(d / (std::to_string(f) + ".json"));
      out << "{\"data\": [\n";
      for (int e = 0; e < 90; ++e) {
        out << "  {\"kelime\": \"" << BankWord(f, e) << "\", \"kategori\": \"" << BankCategory(f, e)
            << "\", \"tr\": \"" << BankTag(f, e) << "\"}" << (e < 89 ? ",\n" : "\n");
      }
      out << "]}\n";
    }
    return d;
  }();
  return dir;
}

inline fs::path Fixtures() { return fs::path(PUZZLE_FIXTURES); }

class PuzzleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserData::ResetForTests();
    DBManager::ResetForTests();
    log::SetQuiet(true);
    log::Clear();
    eng = std::make_unique<engine::Engine>();
    eng->Seed(20261223);
    eng->SetResourceFolders({GeneratedBank()});
    canvas = scenes::MakeCanvas(*eng, "Canvas");
    ws = scenes::BuildPuzzleScreen(canvas, true);
    ws->quizPanel->SetActive(true);
    user = UserData::Instance();
    ws->hooks.levelComplete = [this] { ++levelCompletes; };
    ws->hooks.oyunbitti = [this] { ++timeUps; };
    ws->hooks.oyunSonuDuell = [this] { ++duelEnds; };
    ws->hooks.bankError = [this](const std::string& e) { bankErrors.push_back(e); };
  }
  void TearDown() override {
    eng.reset();
    UserData::ResetForTests();
    DBManager::ResetForTests();
  }

  // ----- mode set-up as the mode starts leave it
  void StartLevelAttempt(int level) {
    user->level = level;
    ws->quizType = QuizType::Level;
    ws->soruSayac = 0;
    ws->secondList = false;
    ws->isListDone = false;
    ws->startGame();
  }
  void StartMarathonRun() {
    ws->quizType = QuizType::Marathon;
    ws->soruSayac = 0;
    ws->soruSayisi = 0;
    ws->isListDone = true;
    ws->timeLimit = 30;
    ws->startGame();
  }
  void StartDuelRun(std::vector<int32_t> board) {
    DBManager::Instance()->quizInfos = std::move(board);
    ws->quizType = QuizType::Duel;
    ws->soruSayac = 0;
    ws->soruSayisi = 0;
    ws->duelDogruSayisi = 0;
    ws->timeLimit = 100;
    ws->kelimeler = "Kelimeler:  <color=lime>";
    ws->startGame();
  }

  // ----- the question on screen
  std::string Tag() const { return ws->words[0].anlam; }
  std::u16string Target() const { return *puzzle::Characters(ws->words[0].word); }

  // Tap pairs that turn the current row into the word.
  std::vector<std::pair<size_t, size_t>> SolvingPairs() const {
    std::u16string row = ws->Row();
    const std::u16string want = Target();
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < row.size(); ++i) {
      if (row[i] == want[i]) continue;
      size_t j = i + 1;
      while (j < row.size() && row[j] != want[i]) ++j;
      pairs.emplace_back(i, j);
      std::swap(row[i], row[j]);
    }
    return pairs;
  }
  void Tap(size_t i) { ws->charObjects.at(i)->OnPointerClick(); }
  void TapPair(std::pair<size_t, size_t> p) {
    Tap(p.first);
    Tap(p.second);
  }
  // Solves the row by taps and lets the check, Rep2 and the next question run.
  void SolveAndNext() {
    for (auto p : SolvingPairs()) TapPair(p);
    eng->Advance(2.3);
  }

  std::unique_ptr<engine::Engine> eng;
  engine::GameObject* canvas = nullptr;
  WordScramble* ws = nullptr;
  UserData* user = nullptr;
  int levelCompletes = 0;
  int timeUps = 0;
  int duelEnds = 0;
  std::vector<std::string> bankErrors;
};

}  // namespace hf::testing
