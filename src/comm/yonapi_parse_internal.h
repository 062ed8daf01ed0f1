// The answer parsers of the buffer, state and signal queries, for the fuzz
// targets that drive them directly; the modules' exported calls wrap them.
#pragma once

#include <stddef.h>

#include "mivo.h"

namespace bufparse
{
enum TParam { T_FLOAT = 0, T_WORD = 1, T_BYTE = 2 };
int max_count(TParam t);
// count values of type istype from a data answer into val; *num the count read.
int read_values(const char* p, void* val, int count, TParam istype, int* num);
}  // namespace bufparse

namespace stateparse
{
int parse_panel(const char* ans, TMivoPanelInfo* p);
int parse_motion(const char* ans, TMivoMotionInfo* m);
int parse_io(const char* ans, TMivoIoInfo* io);
int parse_mon(const char* ans, TMivoMonInfo* m);
int parse_stpr(const char* ans, TMivoStepperInfo* st);
}  // namespace stateparse

namespace sigparse
{
constexpr int kDDSigEntries = 256;
constexpr int kMaskBytes = 32;
constexpr int kListingLen = 10000;
extern TMivoDDSig ddsig_info[MIVO_MAX_CONTROLLER][kDDSigEntries];
int parse_ddsig(const char* ans, char* dd_di, char* dd_do);
int errlist_segment(const char* seg, TMivoErrorList* list);
int defsig_line(int cont_no, char* line, char* header, size_t header_sz);
}  // namespace sigparse
