// A connection that rides on another (a tunnel through a first EC, the Vux link through a
// bridge chip, the flash tool's second EC): the inner connection opened first, the outer one on
// it, and the two closed in reverse order. A lone connection is a chain of one link.
//
//     ConnectionChain chain{};
//     if (!OpenFirstLink(&chain, _CONN_IDX, idxConfig)) return 1;
//     if (!OpenSecondLink(&chain, _CONN_ECSMB, tunnelConfig)) { CloseChain(&chain); return 1; }
//     ... work on WorkingConnection(chain) ...
//     if (!CloseChain(&chain)) status = 1;
//
// Whatever the first link needs between the opens or the closes (the flash tool's reset mode,
// entered on the first EC before the second is opened and left after the second is closed) goes
// between OpenFirstLink and OpenSecondLink, and between CloseSecondLink and CloseFirstLink.
#pragma once

#include <cstdint>

#include "ecaccess/ec_connection.h"

struct ConnectionChain {
    EcConnection* first;   // opened first: the lone connection, or the one the second rides on
    EcConnection* second;  // opened on `first` by a transport that rides on another; none if not
    bool restoreFailed;    // a close could not put back what its transport had changed
};

// Opens the chain's first connection. False after the open's line, with nothing open.
bool OpenFirstLink(ConnectionChain* chain, int32_t connType, const ConnConfig& config);
// Opens the second connection on the first, which the config carries where the type's row says.
// False after the open's line; the first stays open for its owner to close.
bool OpenSecondLink(ConnectionChain* chain, int32_t connType, ConnConfig config);
// The connection the work goes through: the second when there is one, else the first.
EcConnection* WorkingConnection(const ConnectionChain& chain);

// The closes: each forgets its link and marks the chain when its transport could not put the EC
// back as it found it.
void CloseSecondLink(ConnectionChain* chain);
void CloseFirstLink(ConnectionChain* chain);
// Closes the second link, then the first. 0 when a close of the chain's could not put back what
// its transport changed: the run fails.
int CloseChain(ConnectionChain* chain);
