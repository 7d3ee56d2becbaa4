// The per-thread error stack of the geometry routines and its statistics output.
//
// Each thread's stack (in its NhThreadContext) keeps at most 50 entries; names are cut to 34
// characters and comments to 299. Output goes to the file named by ER_OUTFILE, else to the path
// given, else to standard error; ER_IMMEDIATELY (read when a context is created) makes every
// push and clear report at once. Every open-write-close runs in one OpenMP critical section.
#pragma once

#include <cstdint>
#include <cstdio>

namespace gtl {

constexpr int32_t ER_MAX_ENTRIES = 50;
constexpr int32_t ER_NAME_SIZE = 36; // 34 characters kept
constexpr int32_t ER_COMMENT_SIZE = 300; // 299 characters kept

struct ErEntry {
    char acFunction[ER_NAME_SIZE];
    int32_t iReturnCode;
    char acComment[ER_COMMENT_SIZE];
};

using ErLineCallback = void (*)(void* pUserData, const char* acLine);

struct ErStack {
    int32_t nCount = 0;
    ErEntry aEntries[ER_MAX_ENTRIES] = {};
    ErLineCallback pfnLine = nullptr;
    void* pUserData = nullptr;
    int32_t iOutputEnabled = 1;
    int32_t iImmediate = 0;
};

// Pushes one entry on the calling thread's stack (dropped when full). Returns 0.
int32_t erPush(const char* acFunction, int32_t iReturnCode, const char* acComment);
// Appends the whole stack to the output (ER_OUTFILE, else acPath); the stack is kept. Returns 0.
int32_t erPrint(const char* acPath);
// Empties the calling thread's stack. Returns 0.
int32_t erClear();
// Hands out the calling thread's block, entries and immediate switch (each when not null). Returns 0.
int32_t erGetStack(ErStack** ppStack, ErEntry** ppEntries, int32_t* piImmediate);
// The calling thread's error-stack block; null when no context can be had (at exit).
ErStack* erGetStackArea();
// Writes the header line and the entries from..to (to = -1: the last one).
void erPrintEntries(FILE* pOutput, int32_t iFrom, int32_t iTo);
// Opens the output in *ppOutput (null: standard error) honouring ER_OUTFILE and CVN_ER_STAT_ADD_MODE.
void erOpenFile(const char* acPath, FILE** ppOutput, const char* acMode);
// Passes the line to the callback, then writes it with a newline to the output or standard error.
void erOutputLine(FILE* pOutput, const char* acLine);
// Closes an open output and clears the handle.
void erCloseFile(FILE** ppOutput);

} // namespace gtl
