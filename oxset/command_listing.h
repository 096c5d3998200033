// A command file's configuration tail written back as a definition file
// (--list): a DEF line for every definition record, then SET lines for the
// settings, CR LF lines. Compiling the listing into the same command file
// gives that file byte for byte.
//
// A tail that no definition file gives (written by another tool, or
// damaged) is listed as far as it goes: a comment line says what cannot be
// written, and a record that cannot be is shown as a comment, its unnamable
// keys and bytes as <XX> in hexadecimal.
#pragma once

#include <string>
#include <string_view>

enum class ListingOutcome {
  NotACommandFile,  // no signature, too short, or too long for the compile
  Complete,         // the listing compiles back into the same file
  Incomplete,       // something is only in comments
};

// Lists the command file `bytes`, named `name` in the listing's first line.
// For NotACommandFile `text` is the reason (no line end), otherwise the
// listing. Each DEF line is read back by the compiler's own readers before
// it is taken, with CurrentLine and DefinitionBody as scratch.
ListingOutcome ListCommandFile(std::string_view bytes, std::string_view name, std::string& text);
