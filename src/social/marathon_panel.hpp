#pragma once
// The marathon panel (entry and end views) and the two-page info panel.
#include <cstdint>

#include "core/screen.hpp"
#include "platform/engine/object.hpp"

namespace hf {

class MaratonHandler : public engine::ComponentOf<MaratonHandler> {
 public:
  HF_COMPONENT_NAME(MaratonHandler)
  MaratonHandler();
  ObjRef ilk, son;
  ObjRef puant;
  ObjRef iBest, iDay;
  ObjRef sBest, sDay;
  void GirisInfo(int32_t puan);
  void MaratonSon(int32_t puan);
  void Update() override;
  void Inspect(engine::Inspector& out) const override;

 private:
  void SetScore(int32_t puan);
};

class TecrubePanel : public engine::ComponentOf<TecrubePanel> {
 public:
  HF_COMPONENT_NAME(TecrubePanel)
  TecrubePanel();
  ObjRef t1, t2;
  void Marathon();
  void Deul();
};

}  // namespace hf
