#include "platform/tk/tk_dialogs.h"

namespace pelorin {

namespace {

const char* icon_name(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kError: return "error";
    case MessageIcon::kInfo: return "info";
    case MessageIcon::kQuestion: return "question";
    case MessageIcon::kWarning: return "warning";
  }
  // Reached only by a value outside the enumerators; Tk still gets a valid icon name then.
  return "info";
}

// Builds Tk's nested list, one row per type holding the label and a list of patterns. The label
// "Images" with *.png and *.jpg becomes {Images {*.png *.jpg}}, and a label with spaces stays one
// element.
TclObj file_type_list(const std::vector<FileType>& types) {
  std::vector<TclObj> rows;
  for (const FileType& type : types) {
    std::vector<TclObj> patterns(type.patterns.begin(), type.patterns.end());
    rows.push_back(TclObj::list({type.label, TclObj::list(patterns)}));
  }
  return TclObj::list(rows);
}

std::string ask_file(TkInterp& tk, const char* command, const std::vector<FileType>& types,
                     const std::string& default_extension) {
  std::vector<TclObj> words{command, "-filetypes", file_type_list(types)};
  if (!default_extension.empty()) add_option(words, "-defaultextension", default_extension);
  return tk.call(words);
}

}  // namespace

void show_message(TkInterp& tk, MessageIcon icon, const std::string& title,
                  const std::string& message) {
  tk.call({"tk_messageBox", "-icon", icon_name(icon), "-type", "ok", "-title", title,
           "-message", message});
}

bool ask_yes_no(TkInterp& tk, const std::string& title, const std::string& message) {
  // Tk answers with the name of the button, so a result other than "yes" counts as no.
  return tk.call({"tk_messageBox", "-icon", "question", "-type", "yesno", "-title", title,
                  "-message", message}) == "yes";
}

std::string ask_open_file(TkInterp& tk, const std::vector<FileType>& types,
                          const std::string& default_extension) {
  return ask_file(tk, "tk_getOpenFile", types, default_extension);
}

std::string ask_save_file(TkInterp& tk, const std::vector<FileType>& types,
                          const std::string& default_extension) {
  return ask_file(tk, "tk_getSaveFile", types, default_extension);
}

}  // namespace pelorin
