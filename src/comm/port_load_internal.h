// The port-table loader: "port_ref.tbl" maps each controller to a definition
// line of "port_def.tbl", whose tokens set the controller's ports.
#pragma once

#include <string>
#include <vector>

#include "mivo.h"

typedef std::vector<std::string> vStr;

extern "C" {
extern MIVO_EXPORT const char* const refFileName;
extern MIVO_EXPORT const char* const defFileName;
extern MIVO_EXPORT const char* const chLineSep;
extern MIVO_EXPORT const char* const chBlockSep;
}

// These carry their C++ parameter types.
MIVO_EXPORT bool loadPortTbl(char* port_path);
MIVO_EXPORT bool readTblFile(const char* pFileName, vStr& vRead);
MIVO_EXPORT int divString(const char* pSep, const std::string& strRec, vStr& vDiv);
MIVO_EXPORT bool getRefRec(int nCtrlNo, vStr& vRead, std::string& strRefRec);
MIVO_EXPORT bool getDefRec(int nTblNo, vStr& vRead, std::string& strDefRec);
MIVO_EXPORT bool setPortDefInfo(int nCtrlNo, vStr& vDiv);
