// SPDX-License-Identifier: MIT
// The text of a language file as UTF-8, the form every phrase has inside the program. Files
// written by hand or by older tools come in the 8-bit set of their writer's system.
#pragma once

#include <string>
#include <string_view>

namespace twinfold {

// A file that is valid UTF-8 stays as it is. Any other is decoded from the 8-bit (or other)
// set that ICU's charset detection finds in it, Windows-1252 when it finds none; every byte
// that set can show becomes its character, never a replacement mark.
std::string LanguageTextAsUtf8(std::string_view bytes);

}  // namespace twinfold
