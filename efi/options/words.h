// Taking a command line apart: words, and the comma-separated lists in their values.
#pragma once

char* skip_blank_chars(char* position);

// Cuts the word at `position` into name and value in place, and returns where the next one starts.
// White space inside double quotes does not end a word; quotes around a whole word or a whole value
// are removed. The value is null if the word has no '='.
char* take_next_word(char* position, char** name, char** value);

bool text_has_prefix(const char* text, const char* prefix);

// Moves past `prefix` if the text begins with it.
bool take_prefix(const char*& text, const char* prefix);

inline bool is_item_end(char c) { return c == ',' || c == '\0'; }

// Whether the list's item at `position` is exactly `word`.
bool item_equals(const char* position, const char* word);

// The item after the one at `position`, or the list's end.
const char* next_item(const char* position);

bool option_list_contains(const char* list, const char* word);
