#include "debugif/vux_bus.h"

#include <memory>
#include <new>

#include "debugif/vux_bmc.h"
#include "debugif/vux_ft_i2c.h"
#include "debugif/vux_ft_spi.h"

namespace {

VuxBus& Record(void* ctx) {
    return *static_cast<VuxBus*>(ctx);
}

CVux& Vux(void* ctx) {
    return *Record(ctx).vux;
}

// The close may end the program where it stands (an interrupt held for the link is honoured as
// the link goes): the objects are owned so that they go either way.
int CloseVux(void* ctx) {
    std::unique_ptr<VuxBus> record(&Record(ctx));
    std::unique_ptr<CVux> vux(record->vux);
    return vux->Close();
}

int ReadVux(void* ctx, uint32_t addr, uint8_t* buf, int32_t len) {
    return Vux(ctx).Read(addr, buf, len);
}

int WriteVux(void* ctx, uint32_t addr, const uint8_t* buf, int32_t len) {
    return Vux(ctx).Write(addr, buf, len);
}

void BeginVux(void* ctx) {
    Vux(ctx).Begin();
}

int EndVux(void* ctx, uint8_t* out, int32_t outLen) {
    return Vux(ctx).End(out, outLen);
}

void QueueReadVux(void* ctx, uint32_t addr, int32_t count) {
    Vux(ctx).QueueRead(addr, count);
}

void QueueWriteVux(void* ctx, uint32_t addr, const uint8_t* data, int32_t len) {
    Vux(ctx).QueueWrite(addr, data, len);
}

void DelayVux(void* ctx, uint32_t us) {
    Vux(ctx).Delay(us);
}

}  // namespace

EcBus* MakeVuxBus(CVux* vux, int32_t connType) {
    if (!vux) return nullptr;
    VuxBus* record = new (std::nothrow) VuxBus{};
    if (!record) {
        vux->Close();
        delete vux;
        return nullptr;
    }
    *record = VuxBus{EcBus{record, CloseVux, ReadVux, WriteVux, connType},
                     BeginVux,
                     EndVux,
                     QueueReadVux,
                     QueueWriteVux,
                     DelayVux,
                     vux};
    return &record->bus;
}

VuxBus* VuxBusOf(EcConnection* conn) {
    // Known by its close rather than its type: another transport may carry a Vux type's number
    // without the operations that follow the EcBus here.
    if (!conn || !conn->bus || conn->bus->close != CloseVux) return nullptr;
    return &Record(conn->bus->ctx);
}

EcBus* BuildVuxFtSpi(const ConnConfig& config) {
    return MakeVuxBus(OpenVuxFtSpi(config.ftdiSerial), _CONN_VUX_FTSPI);
}

EcBus* BuildVuxFtI2c(const ConnConfig& config) {
    return MakeVuxBus(OpenVuxFtI2c(config.i2cAdr, config.ftdiSerial), _CONN_VUX_FTI2C);
}

EcBus* BuildVuxBmc(const ConnConfig& config) {
    return MakeVuxBus(OpenVuxBmc(ConnInner(config, _CONN_VUX_BMC), config.sop2), _CONN_VUX_BMC);
}
