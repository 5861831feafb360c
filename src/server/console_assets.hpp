#pragma once
// The operator console's pages, style and script (src/server/console/),
// embedded in the program by the build: nothing is read or fetched at run
// time.
#include <string_view>

namespace hf::server {

// The text of the console file `name` ("index.html", "signin.html",
// "console.css", "console.js"); empty when there is none.
std::string_view ConsoleAsset(std::string_view name);

}  // namespace hf::server
