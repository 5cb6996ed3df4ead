// The pool of connection objects behind OpenConnection and CloseConnection.
#pragma once

// Every slot free again; the transports' own records are reset by the profile.
void ResetConnectionPool();
