#include "efi/options/words.h"

#include <cstring>

#include "efi/options/char_class.h"

char* skip_blank_chars(char* position) {
  while (is_white_space(*position)) {
    ++position;
  }
  return position;
}

char* take_next_word(char* position, char** name, char** value) {
  const bool word_quoted = *position == '"';
  *name = word_quoted ? position + 1 : position;
  *value = nullptr;

  char* end = *name;
  for (bool in_quotes = word_quoted; *end != '\0' && (in_quotes || !is_white_space(*end)); ++end) {
    if (*end == '"') {
      in_quotes = !in_quotes;
    } else if (*end == '=' && *value == nullptr && end != *name) {
      *end = '\0';
      *value = end + 1;
    }
  }
  char* const next = skip_blank_chars(end);

  const bool value_quoted = *value != nullptr && **value == '"';
  if (value_quoted) {
    ++*value;
  }
  if ((word_quoted || value_quoted) && end[-1] == '"') {
    end[-1] = '\0';
  }
  *end = '\0';
  return next;
}

bool text_has_prefix(const char* text, const char* prefix) {
  return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool take_prefix(const char*& text, const char* prefix) {
  if (!text_has_prefix(text, prefix)) {
    return false;
  }
  text += strlen(prefix);
  return true;
}

bool item_equals(const char* position, const char* word) {
  return take_prefix(position, word) && is_item_end(*position);
}

const char* next_item(const char* position) {
  const char* comma = strchr(position, ',');
  return comma != nullptr ? comma + 1 : position + strlen(position);
}

bool option_list_contains(const char* list, const char* word) {
  for (; *list != '\0'; list = next_item(list)) {
    if (item_equals(list, word)) {
      return true;
    }
  }
  return false;
}
