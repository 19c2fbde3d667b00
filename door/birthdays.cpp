// The quote-and-birthday section: the date line, the quote of the day, the
// birthday list of BIRTH.DAT and the caller's greeting screen.
#include "bulletins.h"

size_t BirthdayDots(size_t nameLength) { return nameLength < 36 ? 36 - nameLength : 0; }
