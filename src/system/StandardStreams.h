#pragma once

// Standard input, output and error as the program may rely on them, whatever started it.
namespace StandardStreams
{

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no file the
// program opens later takes its number and receives what is meant for standard error; and
// ignores SIGPIPE, so that a write to a pipe nobody reads any more (standard error piped to
// a program that has ended) fails with EPIPE and is lost instead of ending the program.
// Call first thing in main(), before anything opens a file.
void prepare();

} // namespace StandardStreams
