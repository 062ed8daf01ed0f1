// Port tables: two optional text files in the working directory that override
// the built-in ports of the 16 controllers. Read at every open; a failed load
// leaves whatever it and earlier loads wrote.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <fstream>

#include "comm/comm_util_internal.h"
#include "comm/port_load_internal.h"
#include "comm/socklib_internal.h"

extern "C" {
// Turns port table text into entries of the global port arrays. loadPortTbl drives the work: it
// reads the first file into lines, resolves a definition number for each controller from its '#'
// line, then reads the second file and applies the chosen definition line to that controller.
// readTblFile supplies the lines, divString cuts them into tokens and setPortDefInfo stores the
// ports. No port is written until the whole first file has been resolved.
const char* const refFileName = "port_ref.tbl";
const char* const defFileName = "port_def.tbl";
const char* const chLineSep = " \t:;\r\n";
const char* const chBlockSep = "[],";
}

namespace
{

// Flushes after each line so that a message shows at once even when stdout is a pipe or a file.
void say(const char* line)
{
    fputs(line, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A controller or definition number written as one digit, or as "1d" for 10+d
// (only the second character is looked at then).
int small_number(const std::string& s, size_t at)
{
    // With "12" and at = 0 the second character gives 10 + 2 = 12; with "3" there is no second
    // digit and the next test gives 3.
    if (at + 1 < s.size() && is_digit(s[at + 1]))
        return 10 + (s[at + 1] - '0');
    if (at < s.size())
        return s[at] - '0';
    return -1;
}

// The value of a key=value token: the text after its first '='.
std::string token_value(const std::string& tok)
{
    const size_t eq = tok.find('=');
    return eq == std::string::npos ? tok : tok.substr(eq + 1);
}

// Ports outside 1..65535 are refused rather than stored.
bool parse_port(const std::string& text, int& port)
{
    // atol yields 0 for text that does not start with a number, so the range test refuses that as
    // well. On refusal `port` is not written.
    const long v = atol(text.c_str());
    if (v < 1 || v > 65535)
        return false;
    port = static_cast<int>(v);
    return true;
}

}  // namespace

// Appends to vRead without clearing it, so a caller that reuses the vector must empty it first. An
// empty file counts as read; false means that the file did not open or an exception was caught.
bool readTblFile(const char* pFileName, vStr& vRead)
{
    try {
        std::ifstream in(pFileName);
        if (!in.is_open())
            return false;
        std::string line;
        // A failing read (a directory, an input error) ends the file.
        while (std::getline(in, line))
            vRead.push_back(line);
        // Without a final line feed the failing getline leaves the last text in `line`, and that
        // text is already stored: "a", line feed, "b" gives two entries.
        if (in.eof() && !line.empty())
            return true;
        // A final line feed leaves one more, empty, line.
        if (in.eof())
            vRead.push_back(std::string());
        return true;
    } catch (...) {
        say("port_load::readTblFile - catch the exception! - tbl file read error!!");
        return false;
    }
}

// Runs of separators count as one and give no empty tokens: "#0: 3" cut at chLineSep gives "#0"
// and "3". Tokens are appended to vDiv, and the result counts those added by this call.
int divString(const char* pSep, const std::string& strRec, vStr& vDiv)
{
    int count = 0;
    try {
        size_t pos = 0;
        while (pos < strRec.size()) {
            const size_t start = strRec.find_first_not_of(pSep, pos);
            if (start == std::string::npos)
                break;
            size_t end = strRec.find_first_of(pSep, start);
            if (end == std::string::npos)
                end = strRec.size();
            vDiv.push_back(strRec.substr(start, end - start));
            ++count;
            pos = end;
        }
    } catch (...) {
        say("port_load::divString - catch the exception!");
    }
    return count;
}

// Takes the first line whose first '#' carries nCtrlNo, so a later line for the same controller
// has no effect. strRefRec is written only on a match.
bool getRefRec(int nCtrlNo, vStr& vRead, std::string& strRefRec)
{
    try {
        for (const std::string& line : vRead) {
            for (size_t i = 0; i < line.size(); ++i) {
                // A ';' ahead of the '#' makes the rest of the line a remark, so the line names no
                // controller.
                if (line[i] == ';')
                    break;
                if (line[i] == '#') {
                    // The number is bounded by the line: "#" at its end names nothing.
                    const int n = small_number(line, i + 1);
                    if (n == nCtrlNo) {
                        strRefRec = line;
                        return true;
                    }
                    break;
                }
            }
        }
        return false;
    } catch (...) {
        say("port_load::getRefRec - catch the exception!");
        return false;
    }
}

// Numbers the lines from 0, passing over those that start with ';' but counting empty ones: for
// ";x", "A", "", "B" number 2 is "B". A negative or too large number finds nothing.
bool getDefRec(int nTblNo, vStr& vRead, std::string& strDefRec)
{
    try {
        int n = 0;
        for (const std::string& line : vRead) {
            if (!line.empty() && line[0] == ';')
                continue;
            if (n == nTblNo) {
                strDefRec = line;
                return true;
            }
            ++n;
        }
        return false;
    } catch (...) {
        say("port_load::getDefRec - catch the exception!");
        return false;
    }
}

bool setPortDefInfo(int nCtrlNo, vStr& vDiv)
{
    try {
        if (!commutil::cont_in_range(nCtrlNo))
            return false;
        const std::string pair_sep = std::string(chLineSep) + chBlockSep;
        for (const std::string& tok : vDiv) {
            const std::string value = token_value(tok);
            auto single = [&](int* ports) {
                int p;
                if (!parse_port(value, p))
                    return false;
                ports[nCtrlNo] = p;
                return true;
            };
            auto pair = [&](int* first, int* second, const char* what) {
                vStr parts;
                if (divString(pair_sep.c_str(), value, parts) < 2) {
                    printf("port_load::setPortDefInfo - %s div string count error\n", what);
                    fflush(stdout);
                    return false;
                }
                int a, b;
                if (!parse_port(parts[0], a) || !parse_port(parts[1], b))
                    return false;
                first[nCtrlNo] = a;
                second[nCtrlNo] = b;
                return true;
            };
            bool ok = true;
            if (tok.compare(0, 3, "aux") == 0)
                ok = single(AUXAPI_PORT);
            else if (tok.compare(0, 3, "udp") == 0)
                ok = pair(YONAPI_RW_PORT, YONAPI_RO_PORT, "udp");
            else if (tok.compare(0, 3, "eth") == 0)
                ok = pair(RTAPI_RO_PORT, RTAPI_WO_PORT, "eth");
            else if (tok.compare(0, 6, "telnet") == 0)
                ok = single(TELNET_PORT);
            else if (tok.compare(0, 4, "sync") == 0)
                ok = single(SYNC_PORT);
            if (!ok)
                return false;
        }
        return true;
    } catch (...) {
        say("port_load::setPortDefInfo - catch the exception!");
        return false;
    }
}

bool loadPortTbl(char* port_path)
{
    try {
        std::string ref_path = "./";
        std::string def_path = "./";
        if (port_path) {
            // 242 characters, the added "/" and a file name of 12 characters make a path of at
            // most 255.
            if (strlen(port_path) > 242)
                return false;
            ref_path = std::string(port_path) + "/";
            def_path = ref_path;
        }
        ref_path += refFileName;
        def_path += defFileName;

        vStr lines;
        if (!readTblFile(ref_path.c_str(), lines))
            return false;

        int def_no[MIVO_MAX_CONTROLLER];
        for (int n = 0; n < MIVO_MAX_CONTROLLER; ++n) {
            std::string rec;
            vStr toks;
            // getRefRec has to fill rec before divString cuts it, and || keeps that order. The
            // second token is the definition number, so fewer than two is an error.
            if (!getRefRec(n, lines, rec) || divString(chLineSep, rec, toks) < 2) {
                printf("port_load::loadPortTbl - bad ctrl no(%d)\n", n);
                fflush(stdout);
                return false;
            }
            def_no[n] = small_number(toks[1], 0);
        }

        // getDefRec counts from the first entry, so lines left over from the first file would
        // shift the numbers.
        lines.clear();
        if (!readTblFile(def_path.c_str(), lines)) {
            printf("port_load::loadPortTbl - %s read error!!\n", defFileName);
            fflush(stdout);
            return false;
        }

        for (int n = 0; n < MIVO_MAX_CONTROLLER; ++n) {
            std::string rec;
            if (!getDefRec(def_no[n], lines, rec)) {
                say("port_load::loadPortTbl - bad tbl no");
                return false;
            }
            vStr toks;
            // The count is not checked: a definition line without tokens is accepted and leaves
            // the controller's ports as they are.
            divString(chLineSep, rec, toks);
            if (!setPortDefInfo(n, toks)) {
                say("port_load::loadPortTbl - port_no setting error!!");
                return false;
            }
        }
        return true;
    } catch (...) {
        say("port_load::loadPortTbl - catch the exception!");
        return false;
    }
}
