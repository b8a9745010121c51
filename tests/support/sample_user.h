// The sample user of the tests and the benchmarks: a caller of a Springfield
// board with every field the manager shows filled in. A test that needs a
// field otherwise sets it on the record returned.
#pragma once

#include <string_view>

#include "common/formats/records.h"

namespace quillet::testing {

inline BbsUserRecord SampleUser(std::string_view name, std::string_view handle) {
  BbsUserRecord user;
  user.Name.Assign(name);
  user.Handle.Assign(handle);
  user.Address.Assign("12 Elm Street");
  user.City.Assign("Springfield");
  user.State.Assign("IL");
  user.Zip.Assign("62701");
  user.HomePhone.Assign("217-555-0101");
  user.DataPhone.Assign("217-555-0199");
  user.Birthday = {5, 12, 70};
  user.Security = 10;
  user.Calls = 42;
  user.Uploads = 7;
  user.Downloads = 30;
  user.Posts = 3;
  user.Credits = 100;
  return user;
}

}  // namespace quillet::testing
