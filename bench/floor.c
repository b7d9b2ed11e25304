/* The least a program can do for drumwav's job, the yardstick of the
 * benchmark: reads standard input to its end, creates the output file,
 * writes BYTES zero bytes to it (as many as drumwav writes for the same
 * script), closes it and prints drumwav's closing text.
 *
 * Usage: drumwav_floor OUT BYTES
 * It writes from one 64 KiB buffer, which stays in cache: measured on the
 * 882,044-byte file, that is cheaper than one write from a buffer of the
 * whole size, whose pages the kernel must map first. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char input[65536];
static const char zeros[65536];

int main(int argc, char** argv) {
  if (argc != 3) {
    printf("Usage: %s OUT BYTES\n", argv[0]);
    return 2;
  }
  long long left = atoll(argv[2]);
  ssize_t got = 0;
  while ((got = read(STDIN_FILENO, input, sizeof input)) > 0) {
  }
  int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (got < 0 || fd < 0) {
    return 1;
  }
  while (left > 0) {
    size_t n = left < (long long)sizeof zeros ? (size_t)left : sizeof zeros;
    ssize_t w = write(fd, zeros, n);
    if (w <= 0) {
      return 1;
    }
    left -= w;
  }
  if (close(fd) != 0) {
    return 1;
  }
  printf("end\n\n");
  return 0;
}
