// What a game's save file holds, for the whole-program tests:
//   save_check DATA_DIR
//       prints the saved user id, name and e-mail (its local part), and
//       whether a password is kept, one "key value" a line; never the
//       password itself. Status 1, with the reason, when the file is
//       missing or cannot be read.
#include "account/save_kull.hpp"

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: save_check DATA_DIR\n";
    return 2;
  }
  const std::filesystem::path file = hf::SaveFile::In(argv[1]);
  std::string error;
  const std::optional<hf::SaveKull> saved = hf::SaveFile::Read(file, &error);
  if (!saved) {
    std::cerr << "save_check: " << file.string() << ": " << (error.empty() ? "no save file" : error) << "\n";
    return 1;
  }
  std::cout << "userid " << saved->userid.value_or("") << "\n"
            << "username " << saved->savedUsername.value_or("") << "\n"
            << "email " << saved->savedEmail.value_or("") << "\n"
            << "password " << (saved->savedPassword.value_or("").empty() ? "none" : "kept") << "\n";
  return 0;
}
