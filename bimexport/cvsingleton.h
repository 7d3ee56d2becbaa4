#pragma once
// CVSingleton<T>: marks T as a process-wide singleton. T supplies its own GetInstance,
// created on first use by a function-local static and destroyed at process exit.

template <class T>
class CVSingleton {
public:
  virtual ~CVSingleton() = default;
};
