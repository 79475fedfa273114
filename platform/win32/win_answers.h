// The scripted answers of the headless backend and the record of the last
// dialog shown, shared by the menu and dialog units.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "platform/win32/user_ui.h"
#include "platform/win32/win_window.h"

namespace user {

struct FileAnswer {
  bool chosen = false;
  std::string path;
  DWORD filter_index = 0;
};

struct Answers {
  std::deque<int> message_box;
  std::deque<FileAnswer> file;
  std::deque<bool> print;
  std::deque<UINT> menu;
  std::deque<int> dialog;
  bool shown = false;
  std::string kind, text, caption;
  UINT type = 0;
};

Answers& TheAnswers();
// Remembers a dialog as the last one shown.
void NoteShown(const char* kind, const char* text, const char* caption, UINT type);

template <typename T>
std::optional<T> Next(std::deque<T>& queue) {
  if (queue.empty()) return std::nullopt;
  T front = queue.front();
  queue.pop_front();
  return front;
}

}  // namespace user
