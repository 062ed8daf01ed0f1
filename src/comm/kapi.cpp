// Panel bit images: the operation-panel lamps of a robot mirrored into fixed
// bits of a byte image that the application keeps (a hardware panel's input
// image, a supervising program's). Only the bits listed here are touched.
#include "comm/dll_low_internal.h"

namespace
{

struct PanelBit {
    int byte;
    unsigned char bit;
    short TMivoPanelInfo::*lamp;
    bool lit_sets;  // false: the bit is set while the lamp is dark
};

// A lamp counts as lit only at -1; any other value is dark.
bool lit(short v)
{
    return v == -1;
}

int mirror(int cont_no, int robot_no, char* data, const PanelBit* bits, int n)
{
    if (!data)
        return MIVO_E_BADARGS;
    TMivoPanelInfo p;
    const int r = mivo_GetPanelInfo(cont_no, robot_no, &p);
    if (r)
        return r;
    for (int k = 0; k < n; ++k) {
        const PanelBit& b = bits[k];
        const bool on = lit(p.*b.lamp) == b.lit_sets;
        unsigned char v = static_cast<unsigned char>(data[b.byte]);
        v = on ? (v | b.bit) : (v & ~b.bit);
        data[b.byte] = static_cast<char>(v);
    }
    return 0;
}

const PanelBit kHwBits[] = {
    {0, 0x08, &TMivoPanelInfo::emergency, false},  {1, 0x20, &TMivoPanelInfo::run_lamp, true},
    {1, 0x08, &TMivoPanelInfo::repeat_lamp, true}, {1, 0x04, &TMivoPanelInfo::cycle_lamp, true},
    {1, 0x02, &TMivoPanelInfo::motor_lamp, true},
};

const PanelBit kPcBits[] = {
    {2, 0x04, &TMivoPanelInfo::cycle_lamp, true},
    {2, 0x02, &TMivoPanelInfo::motor_lamp, true},
    {2, 0x01, &TMivoPanelInfo::error_lamp, true},
};

}  // namespace

extern "C" {

MIVO_EXPORT int mivo_PanelHw(int cont_no, int robot_no, char* data)
{
    return mirror(cont_no, robot_no, data, kHwBits, sizeof kHwBits / sizeof kHwBits[0]);
}

MIVO_EXPORT int mivo_PanelToPC(int cont_no, int robot_no, char* data)
{
    return mirror(cont_no, robot_no, data, kPcBits, sizeof kPcBits / sizeof kPcBits[0]);
}

MIVO_EXPORT int mivo_GetArmMode(int cont_no, int robo_no)
{
    (void)cont_no;
    (void)robo_no;
    return 0;
}

}  // extern "C"
