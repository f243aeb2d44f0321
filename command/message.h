// A family of messages is one form: its words with "{}" where each value
// goes. Each room writes its families once, in a table of X(Name, "form")
// lines (see picture/picture_messages.h), and fills them here, so that a
// message is said the same way wherever it is raised and a test can match a
// kind of failure rather than a sentence.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace hollow::command {

struct MessageForm {
  const char* name;  // the family's name in its table, for tests and reviews
  const char* text;  // the words, "{}" for each value in order
};

// The form with each "{}" replaced by the next value. A value is outside
// text (a path, a part's tag, a system's reason): every byte of it that a
// terminal would act on (C0 controls and DEL) is written as \xHH, so a message
// never carries an escape sequence or a line break it was not written with.
// The values must match the form's "{}" in number (checked by assert).
std::string fill(const MessageForm& form, std::initializer_list<std::string_view> values);

// `text` with every byte a terminal would act on written as \xHH, as fill
// writes a value.
std::string printable(std::string_view text);

}  // namespace hollow::command

// Expands one table line X(Name, "form") into a named form.
#define HOLLOW_MESSAGE_FORM(name, text) inline constexpr ::hollow::command::MessageForm name{#name, text};
