#include "ecaccess/connection_chain.h"

namespace {

void CloseLink(ConnectionChain* chain, EcConnection** link) {
    if (*link && !CloseConnection(*link)) chain->restoreFailed = true;
    *link = nullptr;
}

}  // namespace

bool OpenFirstLink(ConnectionChain* chain, int32_t connType, const ConnConfig& config) {
    *chain = {};
    chain->first = OpenConnection(connType, config);
    return chain->first != nullptr;
}

bool OpenSecondLink(ConnectionChain* chain, int32_t connType, ConnConfig config) {
    SetConnInner(&config, connType, chain->first);
    chain->second = OpenConnection(connType, config);
    return chain->second != nullptr;
}

EcConnection* WorkingConnection(const ConnectionChain& chain) {
    return chain.second ? chain.second : chain.first;
}

void CloseSecondLink(ConnectionChain* chain) {
    CloseLink(chain, &chain->second);
}

void CloseFirstLink(ConnectionChain* chain) {
    CloseLink(chain, &chain->first);
}

int CloseChain(ConnectionChain* chain) {
    CloseSecondLink(chain);
    CloseFirstLink(chain);
    int ok = chain->restoreFailed ? 0 : 1;
    *chain = {};
    return ok;
}
