#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "daxl/core/huge_pages.hpp"
#include "daxl/core/message.hpp"

namespace daxl {

// An open file descriptor, closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor();
  int get() const { return fd_; }

 private:
  int fd_;
};

// What a path may name. A batch of requests reads regular files only, so
// that one request naming a FIFO or a device cannot stall the others.
enum class FileKinds { Any, RegularOnly };

// Opens a file for reading. The path is bytes: it need not be UTF-8. Throws
// SystemFailure naming the file and the operating system's reason, or, for
// FileKinds::RegularOnly, "not a regular file" (found before opening it, so
// that a FIFO without a writer is not waited for).
Descriptor open_for_reading(const std::string& path, FileKinds kinds = FileKinds::Any);

// Reads at most `size` bytes into `buffer`, retrying when interrupted;
// returns 0 at the end. `name` names the source in the failure. Throws
// SystemFailure with the system's reason.
std::size_t read_some(int fd, char* buffer, std::size_t size, const Message& name);

// At most how many bytes a whole-file read takes, what is read (for the
// failure: "a record"), and what to add when a regular file is larger (a hint
// at what it may be instead).
struct ReadBound {
  std::size_t bytes;
  std::string_view what;
  std::string_view regular_file_hint = {};
};

// Reads everything from an open descriptor until end of file. A regular file
// larger than the bound fails before anything is read, and is read up to the
// size fstat gave it, or further if it grew; any other source fails once one
// byte past the bound has come, so no more than bound + 1 bytes are ever
// read. Throws ValueFailure "<name> is larger than <bound>, the most <what>
// may have", SystemFailure when reading fails.
std::string read_all(int fd, const Message& name, const ReadBound& bound);

// Reads a whole file as bytes, as read_all does. Pipes and other unsized
// files are read like regular ones, unless `kinds` allows regular files only.
// Throws SystemFailure naming the file and the reason, ValueFailure when it is
// larger than the bound.
std::string read_file(const std::string& path, const ReadBound& bound, FileKinds kinds = FileKinds::Any);

// The same, into `data`, which it replaces, in the room `data` has already (a
// buffer reused from file to file). Fails as read_file does, leaving `data`
// unspecified.
void read_file_into(const std::string& path, const ReadBound& bound, FileKinds kinds, std::string& data);

// Reads a whole file as read_file does (any kind of file) into memory of
// huge pages when it is large, for a file kept whole for the run.
LargeBytes read_large_file(const std::string& path, const ReadBound& bound);

// How a file is named in failure descriptions.
Message quoted_path(const std::string& path);

}  // namespace daxl
