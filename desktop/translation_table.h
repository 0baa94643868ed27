// The translation tables: one file of "Language/" each, mapping a language
// code to a map from text key to text.
//
// Threads: the GUI thread (load_translation_file calls show_error there).
// Errors: load_translation_file never throws for a bad file; it reports
// through show_error and gives an empty table. translate never throws.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace pelorin {

using TranslationTable = nlohmann::ordered_json;

// Shows a modal error box with `title` and `message` and returns once closed.
using ShowErrorBox = std::function<void(const std::string& title, const std::string& message)>;

// Reads "Language/" + filename (relative to the working directory). A leading
// byte-order mark is accepted; nesting deeper than MAX_JSON_NESTING is not
// (json_dialect.h). On any failure, show_error is called with the
// title "Translation Load Error" and three lines (a fixed line, `filename` as
// passed, the error text) and an empty table is returned.
TranslationTable load_translation_file(const std::string& filename, const ShowErrorBox& show_error);

// The text of `key` in language `lang`; the key itself when the table lacks
// the language or the key, or when the table does not have the shape of an
// object of objects of texts there. An empty text stays empty.
std::string translate(const TranslationTable& table, const std::string& lang,
                      const std::string& key);

}  // namespace pelorin
