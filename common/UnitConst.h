#pragma once

// The program's own texts, link targets and version, in one place.
namespace framesmith::UnitConst {

inline constexpr char kProductName[] = "Framesmith";
inline constexpr char kVersion[] = "1.1.5.8";

} // namespace framesmith::UnitConst
