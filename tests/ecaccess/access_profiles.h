// The library's tests run once over each program's profile: a suite is instantiated with one
// value a profile, a ProfileValue that carries the profile and what the suite expects of it.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

#include "console/kavrin_access.h"
#include "ecaccess/access_profile.h"
#include "flashtool/zelflash_access.h"

namespace ectest {

struct Profile {
    const char* name;
    const EcAccessProfile* access;
};

inline const Profile kKavrin{"kavrin", &kKavrinAccess};
inline const Profile kZelflash{"zelflash", &kZelflashAccess};

// The base of every suite's value: the profile, named in test names and failure messages.
struct ProfileValue {
    Profile profile;
};

template <class P>
requires std::derived_from<P, ProfileValue>
void PrintTo(const P& value, std::ostream* os) {
    *os << value.profile.name;
}

// The fixture of a suite over values P: P's profile is the library's for each test, from a
// clean state.
template <class P>
class ProfileTest : public ::testing::TestWithParam<P> {
  protected:
    void SetUp() override { ResetEcAccessState(*Access()); }
    void TearDown() override { ResetEcAccessState(*Access()); }
    const EcAccessProfile* Access() const { return this->GetParam().profile.access; }
};

// Test names end with the profile's name.
struct ProfileName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return info.param.profile.name;
    }
};

// For a suite that expects the same of both profiles.
inline const ProfileValue kBothProfiles[] = {{kKavrin}, {kZelflash}};

}  // namespace ectest
