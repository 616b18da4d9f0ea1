// The two written forms of a code: dotless (E119) and dotted (E11.9).
#pragma once

#include <string>
#include <string_view>

namespace icd::core {

// ASCII letters and digits only, upper-cased: "l40.0" gives "L400".
std::string dotless(std::string_view code);

// A category and its subdivision joined by a full stop ("E11", "9" gives
// "E11.9"; an empty subdivision gives the category alone).
std::string dotted(std::string_view category, std::string_view subdivision);

// The dotted form of a dotless code: its first three characters, then a full
// stop and the rest when more follow.
std::string dotted(std::string_view dotless_code);

// Codes that name a procedure or a service, never a diagnosis, whatever
// system a document files them under: an ICD-10-PCS code (seven characters,
// a section digit or a letter then a letter: "0BJ08ZZ", "BW03ZZZ", where an
// ICD-10-CM code is a letter then a digit), an ICD-9-CM procedure code (two
// digits, then a point and one or two: "33.23"), a CPT code (five digits,
// "99214"). An HCPCS code ("G0438") has the shape of a dotless ICD-10-CM
// one: only the code list tells them apart.
bool is_procedure_code(std::string_view code);

}  // namespace icd::core
