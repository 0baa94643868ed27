#include "desktop/translation_table.h"

#include <exception>
#include <filesystem>

#include "desktop/json_dialect.h"

namespace pelorin {

TranslationTable load_translation_file(const std::string& filename, const ShowErrorBox& show_error) {
  const std::filesystem::path path = std::filesystem::path("Language") / filename;
  try {
    std::string content = read_file_bytes(path);
    if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
    refuse_deep_nesting(content, path);
    return TranslationTable::parse(content);
  } catch (const std::exception& e) {
    show_error("Translation Load Error",
               "翻訳の読み込みエラー(Translation Load Error)\n" + filename + "\n" + e.what());
  }
  return TranslationTable::object();
}

std::string translate(const TranslationTable& table, const std::string& lang,
                      const std::string& key) {
  // Loading accepts any valid JSON, even a list, so the shape is checked here at every level.
  if (!table.is_object()) return key;
  const auto language = table.find(lang);
  if (language == table.end() || !language->is_object()) return key;
  const auto text = language->find(key);
  if (text == language->end() || !text->is_string()) return key;
  return text->get<std::string>();
}

}  // namespace pelorin
