// The two small text routines of the repairs: the report's writer and the
// line reader of dumps and list files.
#include <cstring>

#include "maintenance.h"

void LogPrint(std::FILE* stream, const char* text) {
  if (stream == nullptr || text == nullptr) return;
  std::fputs(text, stream);
  std::fflush(stream);
}

char* FileGetLineTrim(std::FILE* stream, char* buffer, int size) {
  if (stream == nullptr || buffer == nullptr || size < 3) return nullptr;
  if (std::fgets(buffer, size - 1, stream) == nullptr) return nullptr;
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') {
    buffer[--length] = '\0';
    if (length > 0 && buffer[length - 1] == '\r') buffer[--length] = '\0';
  } else if (length > 0 && buffer[length - 1] == '\r') {
    // A piece that ends between the CR and the LF of a line end: the LF
    // belongs to this line, not to an empty one after it.
    const int next = std::fgetc(stream);
    if (next == '\n') {
      buffer[--length] = '\0';
    } else if (next != EOF) {
      std::ungetc(next, stream);
    }
  }
  return buffer;
}
