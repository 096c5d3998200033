#include "tests/support/text_conversion.h"

#include <iconv.h>

#include <cerrno>

bool ConvertText(const char* from, const char* to, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input(in);
  std::string converted;
  char* src = input.data();
  std::size_t srcLeft = input.size();
  bool ok = true;
  while (srcLeft > 0) {
    char block[1024];
    char* dst = block;
    std::size_t dstLeft = sizeof block;
    std::size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    converted.append(block, static_cast<std::size_t>(dst - block));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (ok) out = converted;
  return ok;
}
