#include "debugif/smbd_adapter.h"

#include "platform/platform.h"

namespace {

// A static object: its destructor closes the adapter at the program's exit if a run ended
// without closing its connections.
CMyFtI2c smbdAdapter;
int smbdUsers = 0;

// The last use went: the adapter closes, then a held interrupt is honoured.
void CloseWhenUnused() {
    if (smbdUsers > 0) return;
    if (smbdAdapter.IsOpen()) smbdAdapter.Close();
    plat::ReleaseInterrupts();
}

}  // namespace

CMyFtI2c& SmbdAdapter() {
    return smbdAdapter;
}

int SmbdUsers() {
    return smbdUsers;
}

int AcquireSmbdAdapter(const char* serial) {
    if (++smbdUsers > 1) return 1;
    plat::HoldInterrupts();
    if (smbdAdapter.Open(serial)) return 1;
    --smbdUsers;
    CloseWhenUnused();
    return 0;
}

void ReleaseSmbdAdapter() {
    if (smbdUsers <= 0) return;
    --smbdUsers;
    CloseWhenUnused();
}

void ResetSmbdAdapter() {
    smbdAdapter.Abandon();
    smbdAdapter.SetReadTimeout(CMyFtSpi::kReadTimeoutMs);
    smbdUsers = 0;
}
