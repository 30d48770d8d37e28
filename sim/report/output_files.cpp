#include "sim/report/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>

#include "sim/text/write_all.h"

namespace sim {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Because(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Standard output through a buffer of its own that keeps the first write error's reason: the
// C library's stream forgets it once a later call sets errno.
class CheckedOutput : public std::streambuf {
 public:
  explicit CheckedOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  int FirstError() const { return error_; }
  bool Failed() const { return failed_; }
  int Flush() { return sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  // A long piece (a report hands its pieces over about 64 KB at a time) is written straight from
  // where it is, after what the buffer holds, rather than copied into the buffer first.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const auto size = static_cast<std::size_t>(count);
    if (size < kLongPiece) {
      if (size > static_cast<std::size_t>(epptr() - pptr()) && sync() != 0) return 0;
      std::memcpy(pptr(), text, size);
      pbump(static_cast<int>(size));
      return count;
    }
    if (sync() != 0) return 0;
    if (!WriteAll(fd_, text, size)) {
      failed_ = true;
      error_ = errno;
      return 0;
    }
    return count;
  }
  int sync() override {
    const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    setp(buffer_, buffer_ + sizeof buffer_);
    if (failed_) return -1;
    if (size != 0 && !WriteAll(fd_, buffer_, size)) {
      failed_ = true;
      error_ = errno;
      return -1;
    }
    return 0;
  }

 private:
  int fd_;
  bool failed_ = false;
  int error_ = 0;
  char buffer_[1 << 16];
  static constexpr std::size_t kLongPiece = sizeof buffer_ / 2;
};

CheckedOutput& Stdout() {
  static CheckedOutput out(STDOUT_FILENO);
  return out;
}

}  // namespace

void CheckStandardOutput() { std::cout.rdbuf(&Stdout()); }

std::string WriteWholeFile(const std::string& path, const std::string& contents,
                           const std::vector<std::string>& inputs) {
  if (path.empty()) return "an empty file name: give the file to write";
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    for (const std::string& input : inputs) {
      struct stat read {};
      if (input != "-" && ::stat(input.c_str(), &read) == 0 && SameFile(target, read)) {
        return "will not write " + path + ": it is one of the run's input files" +
               (input == path ? std::string() : " (" + input + ")");
      }
    }
    if (S_ISDIR(target.st_mode)) return Because("cannot write " + path, EISDIR);
  }
  // Beside the target, so that the rename stays on one file system and is atomic.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Because("cannot write " + path, errno);
  const bool written = WriteAll(fd, contents.data(), contents.size());
  int error = written ? 0 : errno;
  // The permissions a new file gets (mkstemp gives 0600).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (written && ::fchmod(fd, 0666 & ~mask) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return Because("cannot write " + path, error);
  }
  return "";
}

int FinishOutput(int exitCode) {
  std::cout.flush();
  Stdout().Flush();
  bool outFailed = Stdout().Failed() || !std::cout;
  int outError = Stdout().FirstError();
  if (!outFailed && ::close(STDOUT_FILENO) != 0 && errno != EBADF) {
    outFailed = true;
    outError = errno;
  }
  if (outFailed) {
    std::cerr << "vexamf-sim: cannot write standard output"
              << (outError != 0 ? std::string(": ") + std::strerror(outError) : std::string())
              << "; what it shows is cut short\n";
  }
  std::cerr.flush();
  const bool errFailed = !std::cerr || std::fflush(stderr) != 0 || std::ferror(stderr) != 0 ||
                         std::fclose(stderr) != 0;
  return outFailed || errFailed ? kOutputFailedStatus : exitCode;
}

void ReportFileSizeLimitAsAnError() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace sim
