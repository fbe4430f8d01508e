#pragma once
// From a receipt PDF to one month entry, in the parts of src/processor/:
// reading a file into an entry (reading.h), the status rule with its review
// reasons and taking a receipt into the month (status.h), what an edit
// decides (edits.h), the plausibility warnings (warnings.h) and the index
// their duplicate rule looks receipts up in (duplicates.h).
#include "processor/duplicates.h"
#include "processor/edits.h"
#include "processor/reading.h"
#include "processor/status.h"
#include "processor/warnings.h"
