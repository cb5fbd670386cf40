#pragma once
// The event pump of the window programs: pending window messages run at most
// every ~30 ms, however often core code asks.
namespace uiqt {

void Instala_Bomba_Qt();

}  // namespace uiqt
