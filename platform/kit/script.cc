// The headless back-end's script: built in C++ or read from its text form.
#include <cctype>
#include <charconv>

#include "core.h"

namespace kit {
namespace {

// Returns a view into the caller's characters, not a copy, so the result lives no longer than the
// text it was cut from. The cast to unsigned char is needed because isspace is undefined for
// negative values, which a plain char above 127 can have. A text of blanks alone comes back empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Accepts a decimal number only when it fills the whole trimmed text: " 12 " gives 12, while
// "12x", "+5" and a value too large for int give false. *out may already be written when the
// answer is false, as 12 is for "12x", so callers must look at the result first.
bool Number(std::string_view s, int* out) {
  s = Trim(s);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Splits off the first word of s.
std::string_view Word(std::string_view* s) {
  *s = Trim(*s);
  // With nothing left the word is empty, and Number then refuses it. That is how a missing field
  // in a line or an action turns into an error message.
  size_t cut = 0;
  while (cut < s->size() && !std::isspace(static_cast<unsigned char>((*s)[cut]))) ++cut;
  const std::string_view word = s->substr(0, cut);
  s->remove_prefix(cut);
  return word;
}

// Reads one action, such as "select 5 2", as verb, control id and argument. In the error returns
// the assignment binds tighter than the comma, so *why is filled and the value returned is false.
bool ParseAction(std::string_view text, DialogAction* action, std::string* why) {
  std::string_view rest = text;
  const std::string_view verb = Word(&rest);
  if (verb == "close" || verb == "wait") {
    *action = DialogAction{verb == "close" ? DialogAction::Close : DialogAction::Wait};
    if (!Trim(rest).empty()) return *why = std::string(verb) + " takes nothing", false;
    return true;
  }
  // The id is read before the verb is known to be valid, so a bare "push" is reported as a missing
  // control id and "push 1" as an unknown action.
  int ctl = 0;
  if (!Number(Word(&rest), &ctl)) return *why = "a control id is missing", false;
  if (verb == "set") {
    *action = DialogAction{DialogAction::Set, ctl};
    // The text is what follows one blank after the control id.
    if (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) {
      // Just one blank is dropped, so further blanks belong to the text: "set 3  x" gives " x". A
      // bare "set 3" gives an empty text.
      rest.remove_prefix(1);
    }
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) {
      rest.remove_suffix(1);
    }
    action->text = std::string(rest);
    return true;
  }
  if (verb == "check") {
    const std::string_view state = Trim(rest);
    if (state != "on" && state != "off") return *why = "check wants on or off", false;
    *action = DialogAction{DialogAction::Check, ctl};
    action->value = state == "on" ? 1 : 0;
    return true;
  }
  if (verb == "select" || verb == "unselect" || verb == "dblclick") {
    int index = 0;
    // Number takes a minus sign, so negative indexes have to be refused separately. Whether the
    // list has that many lines is not known while parsing.
    if (!Number(rest, &index) || index < 0) return *why = "a line index is missing", false;
    const DialogAction::Kind kind = verb == "select"     ? DialogAction::Select
                                    : verb == "unselect" ? DialogAction::Unselect
                                                         : DialogAction::DblClick;
    *action = DialogAction{kind, ctl};
    action->value = index;
    return true;
  }
  if (verb == "press") {
    if (!Trim(rest).empty()) return *why = "press takes a control id only", false;
    *action = DialogAction{DialogAction::Press, ctl};
    return true;
  }
  return *why = "unknown action '" + std::string(verb) + "'", false;
}

// Fills *line from one trimmed, non-empty line. A colon decides which group of forms applies:
// without one the line is a command such as "menu 1017", with one it is an answer such as "ask:
// 2". On false *line may be half filled, and Parse throws it away.
bool ParseLine(std::string_view text, Script::Line* line, std::string* why) {
  line->source = std::string(text);
  // The first colon ends the head and later ones stay in the value, so "file: C:\x" gives the path
  // "C:\x".
  const size_t colon = text.find(':');
  std::string_view head = Trim(text.substr(0, colon));
  const std::string_view rest =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  if (colon == std::string_view::npos) {
    std::string_view words = text;
    const std::string_view verb = Word(&words);
    if (verb == "menu") {
      line->kind = Script::Line::Menu;
      if (!Number(words, &line->id)) return *why = "menu wants a command id", false;
      return true;
    }
    if (verb == "key") {
      line->kind = Script::Line::Key;
      const std::string_view key = Trim(words);
      // ESC is the one key with a name and stands for character code 27; other keys are given by
      // number, so "key F1" is refused.
      if (key == "ESC") {
        line->id = 27;
      } else if (!Number(key, &line->id)) {
        return *why = "key wants ESC or a character code", false;
      }
      return true;
    }
    if (verb == "quit") {
      line->kind = Script::Line::Quit;
      if (!Trim(words).empty()) return *why = "quit takes nothing", false;
      return true;
    }
    if (verb == "size") {
      line->kind = Script::Line::Size;
      // The three Word calls must run left to right, as each takes its field off the front of
      // words. What is left after them must be blank, so a fourth number is an error.
      if (!Number(Word(&words), &line->id) || !Number(Word(&words), &line->width) ||
          !Number(Word(&words), &line->height) || !Trim(words).empty() || line->id < 0 ||
          line->width < 0 || line->height < 0) {
        return *why = "size wants a window id, a width and a height", false;
      }
      return true;
    }
    if (verb == "focus") {
      line->kind = Script::Line::Focus;
      if (!Number(words, &line->id) || line->id < 0) return *why = "focus wants a window id", false;
      return true;
    }
    return *why = "not a script line", false;
  }
  if (head.substr(0, 6) == "dialog") {
    line->kind = Script::Line::Dialog;
    // The text after the six letters holds the id: "dialog 101" leaves " 101", which Number trims
    // to 101.
    if (!Number(head.substr(6), &line->id)) return *why = "dialog wants a resource id", false;
    size_t start = 0;
    // Cuts the rest at every semicolon, so the text of a set action cannot contain one. For "press
    // 1; close;" the pieces are "press 1", " close" and an empty one, which is skipped. After the
    // last piece start is rest.size() + 1, which ends the loop. A dialog line without actions is
    // valid and gets an empty list.
    while (start <= rest.size()) {
      size_t end = rest.find(';', start);
      if (end == std::string_view::npos) end = rest.size();
      const std::string_view piece = rest.substr(start, end - start);
      if (!Trim(piece).empty()) {
        DialogAction action{DialogAction::Close};
        if (!ParseAction(Trim(piece), &action, why)) return false;
        line->actions.push_back(std::move(action));
      }
      start = end + 1;
    }
    return true;
  }
  const std::string_view value = Trim(rest);
  if (head == "ask" || head == "system") {
    line->kind = head == "ask" ? Script::Line::Ask : Script::Line::System;
    // Number is tested first, so the range check sees a value that was really read.
    if (!Number(value, &line->id) || line->id < 1 || line->id > 3) {
      return *why = "a button 1 to 3 is wanted", false;
    }
    return true;
  }
  if (head == "prompt" || head == "file" || head == "folder") {
    line->kind = head == "prompt" ? Script::Line::Prompt
                 : head == "file" ? Script::Line::File
                                  : Script::Line::Folder;
    // The bare word cancel is taken as the cancel mark, so the text form cannot give it as an
    // answer; the builder call Prompt("cancel") can.
    line->cancel = value == "cancel";
    if (!line->cancel) line->text = std::string(value);
    // An empty prompt is a valid answer, the empty string, but an empty file or folder path is
    // refused.
    if (line->kind != Script::Line::Prompt && !line->cancel && value.empty()) {
      return *why = "a path or cancel is wanted", false;
    }
    return true;
  }
  return *why = "unknown line '" + std::string(head) + "'", false;
}

// Starts a line for the builder methods with the source text that ParseLine would otherwise copy
// from the script.
Script::Line Make(Script::Line::Kind kind, std::string source) {
  Script::Line line{kind};
  line.source = std::move(source);
  return line;
}

}  // namespace

// Like the other builder methods, appends one line and returns the script itself, so calls can be
// chained in the order wanted. The source names the dialog but leaves out its actions.
Script& Script::Dialog(int res_id, std::vector<DialogAction> actions) {
  Line line = Make(Line::Dialog, "dialog " + std::to_string(res_id) + ":");
  line.id = res_id;
  line.actions = std::move(actions);
  lines_.push_back(std::move(line));
  return *this;
}

// The button is stored as given; the check for 1 to 3 is made for the text form alone.
Script& Script::Ask(int button) {
  Line line = Make(Line::Ask, "ask: " + std::to_string(button));
  line.id = button;
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::System(int button) {
  Line line = Make(Line::System, "system: " + std::to_string(button));
  line.id = button;
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::Prompt(std::string answer) {
  // The source must be built before the answer is moved into the line on the next statement, or it
  // would be made from a moved-from string. File and Folder keep the same order.
  Line line = Make(Line::Prompt, "prompt: " + answer);
  line.text = std::move(answer);
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::PromptCancel() {
  Line line = Make(Line::Prompt, "prompt: cancel");
  line.cancel = true;
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::File(std::string path) {
  Line line = Make(Line::File, "file: " + path);
  line.text = std::move(path);
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::FileCancel() {
  Line line = Make(Line::File, "file: cancel");
  line.cancel = true;
  lines_.push_back(std::move(line));
  return *this;
}

// A failing file box can be asked for from C++ only: the text "file: (fails)" would be parsed as a
// path.
Script& Script::FileFail() {
  Line line = Make(Line::File, "file: (fails)");
  line.fail = true;
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::Folder(std::string path) {
  Line line = Make(Line::Folder, "folder: " + path);
  line.text = std::move(path);
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::FolderCancel() {
  Line line = Make(Line::Folder, "folder: cancel");
  line.cancel = true;
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::Menu(MENU_TAG tag) {
  Line line = Make(Line::Menu, "menu " + std::to_string(tag));
  // Line has one int id for all its kinds, so the menu tag is converted to it.
  line.id = static_cast<int>(tag);
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::Key(int ch) {
  Line line = Make(Line::Key, "key " + std::to_string(ch));
  line.id = ch;
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::Quit() {
  lines_.push_back(Make(Line::Quit, "quit"));
  return *this;
}

Script& Script::Size(int res_id, int width, int height) {
  Line line = Make(Line::Size, "size " + std::to_string(res_id) + " " + std::to_string(width) + " " +
                                   std::to_string(height));
  line.id = res_id;
  line.width = width;
  line.height = height;
  lines_.push_back(std::move(line));
  return *this;
}

Script& Script::Focus(int res_id) {
  Line line = Make(Line::Focus, "focus " + std::to_string(res_id));
  line.id = res_id;
  lines_.push_back(std::move(line));
  return *this;
}

// Parses line by line and stops at the first bad one, giving no script at all rather than the part
// before it. error may be null when the caller does not want the message.
std::optional<Script> Script::Parse(std::string_view text, std::string* error) {
  Script script;
  int number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // Without a final newline the whole remaining text is consumed, which ends the loop after this
    // line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Trimming also takes off the carriage return of a line that ends in "\r\n".
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    // Menu is just a starting value; ParseLine sets the real kind in each branch that succeeds.
    Line parsed{Line::Menu};
    std::string why;
    if (!ParseLine(line, &parsed, &why)) {
      if (error != nullptr) {
        *error = "script line " + std::to_string(number) + ": " + why + ": " + std::string(line);
      }
      return std::nullopt;
    }
    script.lines_.push_back(std::move(parsed));
  }
  return script;
}

}  // namespace kit
