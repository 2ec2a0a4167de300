// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide reader of the fast-clean settings.
#pragma once

#include <memory>

#include "fastclean/SettingItems.h"

namespace twinsift::fastclean {

class UtilityFunctionOfData {
 public:
  // The shared instance, made on first use and never freed.
  static UtilityFunctionOfData& getMyData();

  // A new record filled from the standard user defaults as they are now
  // (the registered defaults where nothing is stored). Never null here; the
  // callers still handle a null record, which selects nothing.
  std::unique_ptr<SettingItems> readerTxtForSettingValue() const;

 private:
  UtilityFunctionOfData() = default;
};

}  // namespace twinsift::fastclean
