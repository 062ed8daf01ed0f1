/*
 * Checks the socket table's bookkeeping: how a row is claimed, changed, listed, searched and
 * freed. No socket is opened here; the descriptors are plain numbers chosen so that a result shows
 * which slot it came from. Each test claims rows with add_addr in a table of its own, then reads
 * them back by row and slot or by port number. The shared dll_SockCtrl is only read, and that
 * check needs every earlier test in the process to have freed its rows.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include <memory>

#include "comm/sockctrl_internal.h"

namespace
{

// Seven slots with descriptors base+i and ports ports[i].
void fill(TSockInfo* info, int base, const int* ports)
{
    // Clears all seven slots first, so the address fields not set below are zero rather than stack
    // garbage.
    memset(info, 0, sizeof(TSockInfo) * IDX_MAX);
    for (int i = 0; i < IDX_MAX; ++i) {
        info[i].sd = base + i;
        info[i].addr.sin_family = AF_INET;
        // Ports are stored in network byte order, while the lookups take host order, as in
        // search_idx(8103).
        info[i].addr.sin_port = htons(static_cast<uint16_t>(ports[i]));
    }
}

// Indexed by slot: 8101 is slot 0 (IDX_YONRW), 8103 slot 3 (IDX_RTRO) and 23 slot 6 (IDX_MISC).
const int kDefaultPorts[IDX_MAX] = {8101, 8102, 8100, 8103, 8104, 8105, 23};

struct Table {
    std::unique_ptr<CSockCtrl> t{new CSockCtrl};
    CSockCtrl* operator->() { return t.get(); }
};

}  // namespace

TEST(SockCtrl, FreshTableFindsNothing)
{
    Table t;
    int sds[256];
    EXPECT_EQ(t->get_sds(IDX_YONRW, sds, 256), 0);
    EXPECT_EQ(t->search_idx(8101), -1);
    EXPECT_EQ(t->search_entry(8101), -1);
    EXPECT_EQ(t->search_idx(0), -1);
    EXPECT_TRUE(t->is_empty(0));
    // The exported table is the same empty table at load.
    EXPECT_EQ(dll_SockCtrl.get_sds(IDX_YONRW, sds, 256), 0);
}

// Row numbers run from 0 to 255, so -1 and 256 are the nearest bad values on either side. The
// closing get_sds returns 0, which shows that no refused add_addr claimed a row.
TEST(SockCtrl, BadArgumentsLeaveTheTableUnchanged)
{
    Table t;
    TSockInfo info[IDX_MAX];
    fill(info, 10, kDefaultPorts);
    sockaddr_in a;
    int sds[4];
    EXPECT_EQ(t->add_addr(0, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(t->add_addr(-1, info), MIVO_E_BADARGS);
    EXPECT_EQ(t->add_addr(256, info), MIVO_E_BADARGS);
    EXPECT_EQ(t->mod_addr(256, 3, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(t->del_addr(-1), MIVO_E_BADARGS);
    EXPECT_EQ(t->get_addr(0, IDX_YONRW, nullptr), MIVO_E_BADARGS);
    EXPECT_EQ(t->get_addr(0, IDX_MAX, &a), MIVO_E_BADARGS);
    EXPECT_EQ(t->get_addr(256, IDX_YONRW, &a), MIVO_E_BADARGS);
    EXPECT_EQ(t->get_sd(0, IDX_ERR), MIVO_E_BADARGS);
    EXPECT_EQ(t->get_sd(-1, IDX_YONRW), MIVO_E_BADARGS);
    EXPECT_EQ(t->get_sds(IDX_YONRW, nullptr, 4), MIVO_E_BADARGS);
    EXPECT_EQ(t->get_sds(IDX_YONRW, sds, 0), MIVO_E_BADARGS);
    EXPECT_EQ(t->get_sds(IDX_YONRW, sds, 4), 0);
}

TEST(SockCtrl, ClaimKeepsMiscSlotAndRefusesARowInUse)
{
    Table t;
    sockaddr_in misc;
    memset(&misc, 0, sizeof misc);
    misc.sin_port = htons(2323);
    EXPECT_EQ(t->mod_addr(4, 77, &misc), 4);  // written although the row is free

    TSockInfo info[IDX_MAX];
    fill(info, 10, kDefaultPorts);
    EXPECT_EQ(t->add_addr(4, info), 4);
    EXPECT_FALSE(t->is_empty(4));
    for (int i = 0; i < IDX_MISC; ++i)
        EXPECT_EQ(t->get_sd(4, static_cast<TPortIndex>(i)), 10 + i);
    // Still 77 from mod_addr, not the 16 (10 + 6) that fill put in info: a claim takes over only
    // the slots below IDX_MISC.
    EXPECT_EQ(t->get_sd(4, IDX_MISC), 77);
    sockaddr_in a;
    EXPECT_EQ(t->get_addr(4, IDX_MISC, &a), 4);
    EXPECT_EQ(ntohs(a.sin_port), 2323);

    TSockInfo other[IDX_MAX];
    fill(other, 50, kDefaultPorts);
    EXPECT_EQ(t->add_addr(4, other), MIVO_E_ALREADY_OPEN);
    EXPECT_EQ(t->get_sd(4, IDX_YONRW), 10);

    // mod_addr with no address changes only the descriptor.
    EXPECT_EQ(t->mod_addr(4, -1, nullptr), 4);
    // The slot now has no descriptor but keeps its address, so a stored port does not prove that a
    // connection exists.
    EXPECT_EQ(t->get_sd(4, IDX_MISC), -1);
    EXPECT_EQ(t->get_addr(4, IDX_MISC, &a), 4);
    EXPECT_EQ(ntohs(a.sin_port), 2323);
}

TEST(SockCtrl, FreedRowKeepsDescriptorsButIsNotListed)
{
    Table t;
    TSockInfo info[IDX_MAX];
    fill(info, 10, kDefaultPorts);
    ASSERT_EQ(t->add_addr(1, info), 1);
    ASSERT_EQ(t->add_addr(3, info), 3);
    int sds[8];
    EXPECT_EQ(t->get_sds(IDX_YONRW, sds, 8), 2);
    // The list holds row numbers, not descriptors: both rows have descriptor 10 in this slot, yet
    // the entries are 1 and 3.
    EXPECT_EQ(sds[0], 1);
    EXPECT_EQ(sds[1], 3);

    EXPECT_EQ(t->del_addr(1), 1);
    EXPECT_TRUE(t->is_empty(1));
    // del_addr leaves the old descriptor (10 + 1) readable, so get_sd cannot tell whether a row is
    // in use; is_empty can.
    EXPECT_EQ(t->get_sd(1, IDX_YONRO), 11);
    EXPECT_EQ(t->get_sds(IDX_YONRW, sds, 8), 1);
    EXPECT_EQ(sds[0], 3);
    // This entry held 3 after the previous listing; the unused part of the buffer is set to zero.
    EXPECT_EQ(sds[1], 0);
    TSockInfo s;
    EXPECT_EQ(t->find_slot(1, 8102, &s), -1);  // the row-local lookup refuses a free row
}

TEST(SockCtrl, SearchesScanTheFirstOpenRow)
{
    Table t;
    TSockInfo info[IDX_MAX];
    fill(info, 10, kDefaultPorts);
    ASSERT_EQ(t->add_addr(2, info), 2);
    ASSERT_EQ(t->add_addr(1, info), 1);
    // The claim did not copy the IDX_MISC slot, so without these two calls the search for port 23
    // below would find nothing.
    t->mod_addr(1, 16, &info[IDX_MISC].addr);
    t->mod_addr(2, 16, &info[IDX_MISC].addr);
    // Row 1 wins although row 2 was claimed first: the scan goes by row number, not by order of
    // claiming.
    EXPECT_EQ(t->search_entry(8103), 1);
    EXPECT_EQ(t->search_idx(8103), IDX_RTRO);
    EXPECT_EQ(t->search_idx(23), IDX_MISC);
    EXPECT_EQ(t->search_idx(9999), -1);

    // Two roles on one port number: the lower slot wins, also in the row lookup.
    int ports0[IDX_MAX] = {9101, 9102, 23, 9103, 9104, 9108, 23};
    TSockInfo row0[IDX_MAX];
    fill(row0, 20, ports0);
    ASSERT_EQ(t->add_addr(0, row0), 0);
    t->mod_addr(0, 26, &row0[IDX_MISC].addr);
    // The same search gave IDX_MISC above; with row 0 claimed, the scan meets that row first,
    // where port 23 is also in slot 2.
    EXPECT_EQ(t->search_idx(23), IDX_AUX);
    TSockInfo s;
    EXPECT_EQ(t->find_slot(0, 23, &s), IDX_AUX);
    EXPECT_EQ(s.sd, 22);
    // The row lookup stays in the caller's row: row 1's port 23 is its telnet slot.
    EXPECT_EQ(t->find_slot(1, 23, &s), IDX_MISC);
    EXPECT_EQ(s.sd, 16);
}

// A slot without an address has port 0, so a search for 0 finds it in a claimed row. Slot 0 is
// returned, although only slot 1 was given a port.
TEST(SockCtrl, PortZeroMatchesAnEmptySlot)
{
    Table t;
    TSockInfo info[IDX_MAX];
    memset(info, 0, sizeof info);
    info[IDX_YONRO].sd = 5;
    info[IDX_YONRO].addr.sin_port = htons(8102);
    ASSERT_EQ(t->add_addr(7, info), 7);
    EXPECT_EQ(t->search_entry(0), 7);
    EXPECT_EQ(t->search_idx(0), IDX_YONRW);
}

TEST(SockCtrl, ListingIsBoundedByTheBufferLength)
{
    Table t;
    TSockInfo info[IDX_MAX];
    fill(info, 10, kDefaultPorts);
    for (int row : {5, 63, 64, 200})
        ASSERT_EQ(t->add_addr(row, info), row);
    int sds[64];
    // The length limits the row numbers looked at, not just the entries written: four rows would
    // fit in 64 entries, but rows 64 and 200 lie beyond the limit. A full listing needs room for
    // 256.
    EXPECT_EQ(t->get_sds(IDX_YONRW, sds, 64), 2);
    EXPECT_EQ(sds[0], 5);
    EXPECT_EQ(sds[1], 63);
    int all[300];
    EXPECT_EQ(t->get_sds(IDX_YONRW, all, 300), 4);
    EXPECT_EQ(all[3], 200);
}
