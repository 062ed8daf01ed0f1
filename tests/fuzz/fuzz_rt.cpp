// The real-time datagram intake and the cyclic-reply parser: a datagram as
// the receive thread leaves it in the slot's buffer is filed into its ring
// (int_rx) and the cyclic ring is parsed into the shared block (cyc_recv).
// Most inputs get a correct checksum so that the parser sees them.
#include <new>

#include "comm/dll_mapf_internal.h"
#include "comm/ethcom_internal.h"
#include "comm/etheio_internal.h"
#include "fuzz_util.h"

namespace
{

const int kSlot = 0;

TShMemIF* block()
{
    static TShMemIF* blk = [] {
        TShMemIF* b = static_cast<TShMemIF*>(calloc(1, sizeof(TShMemIF)));
        eio_init_buf(&b->eio_if.eio_CH_1);
        eio_init_buf(&b->eio_if.eio_CH_2);
        return b;
    }();
    return blk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t sel = fuzzutil::take_byte(&data, &size);
    if (size > MAPF_PACKET_SIZE)
        return 0;
    TShMemIF* blk = block();
    blk->is_connect = (sel & 0x40) ? 0 : 1;
    blk->numrobot = (sel & 0x0F) - 2;  // also out of range on both sides
    TEtherComIF& s = eth_com_if[kSlot];
    s.user_sd = 0;
    s.shmem = blk;
    memcpy(s.buffer, data, size);
    if ((sel & 0x80) == 0 && size >= ETH_FRAME_HEADER + 2) {
        const unsigned short c = compute_checksum(reinterpret_cast<unsigned short*>(s.buffer),
                                                  static_cast<int>(size) - 2);
        memcpy(s.buffer + size - 2, &c, 2);
    }
    s.recv_byte = (sel & 0x30) == 0x30 ? static_cast<int>(size) + 64 : static_cast<int>(size);
    int_rx(kSlot);
    blk->is_connect = 1;
    cyc_recv(kSlot);
    // The command ring is not drained by anyone here; keep it from filling.
    eio_init_buf(&blk->eio_if.eio_CH_1);
    return 0;
}
