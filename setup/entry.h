// Data-entry forms: prompts and input areas at screen positions, with text
// fields, one-character "!" fields (turned to upper case) and three-digit
// "999" number fields with a range. Refused keys and out-of-range numbers
// beep and keep the cursor where it is.
#pragma once

#include <string>
#include <vector>

#include "bytes.h"
#include "crt.h"

class EntryForm {
 public:
  explicit EntryForm(Crt& crt) : crt_(crt) {}

  void SetColors(uint8_t promptAttr, uint8_t fieldAttr) {
    promptAttr_ = promptAttr;
    fieldAttr_ = fieldAttr;
  }
  void SetPadChar(uint8_t pad) { pad_ = pad; }

  void AddTextField(std::string prompt, int promptColumn, int promptRow, int column, int row,
                    int width, Str<255>& target);
  // picture "!": any character, letters turned to upper case; equal bounds
  // mean no range check.
  void AddCharField(std::string prompt, int promptColumn, int promptRow, int column, int row,
                    uint8_t low, uint8_t high, uint8_t& target);
  // picture "999": digits and blanks; on leaving, a whole number in range.
  void AddNumberField(std::string prompt, int promptColumn, int promptRow, int column, int row,
                      int low, int high, Word& target);

  // Edits the fields, the cursor starting in the first one, until the user
  // leaves the form; every field's value is then in its target.
  void Run();

 private:
  enum class Kind { Text, Char, Number };
  struct Field {
    Kind FieldKind = Kind::Text;
    std::string Prompt;
    int PromptColumn = 0, PromptRow = 0, Column = 0, Row = 0, Width = 0;
    int Low = 0, High = 0;
    Str<255>* TextTarget = nullptr;
    uint8_t* CharTarget = nullptr;
    Word* NumberTarget = nullptr;
    std::string Text;
    bool Edited = false;
  };

  void Draw(const Field& field) const;
  bool Accepts(const Field& field, uint8_t ch) const;
  bool Valid(const Field& field, int& value) const;
  void Store();

  Crt& crt_;
  uint8_t promptAttr_ = 0x1F;
  uint8_t fieldAttr_ = 0x70;
  uint8_t pad_ = ' ';
  std::vector<Field> fields_;
};
