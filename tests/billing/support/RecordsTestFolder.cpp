// The records tests' program folder and database fixture, shared with the round trips here.
#include "records/support/DataTestDatabase.cpp"
#include "records/support/RecordsTestSupport.cpp"
