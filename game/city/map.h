// The city map object.
#pragma once

class map {
 public:
  map() = default;
};
