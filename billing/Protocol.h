#pragma once
// The wire forms of the billing protocol in one include: the discovery datagrams, the request
// words, the argument forms and the reply forms.
#include "billing/CommandCatalogue.h"
#include "billing/DiscoveryDatagram.h"
#include "billing/ReplyForms.h"
#include "billing/RequestArguments.h"
