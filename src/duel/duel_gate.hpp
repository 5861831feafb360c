#pragma once
// The controller's side of the duel: the lock covers and the own room from
// level 10 on, the focus changes, the lobby's entry, invitations received,
// answered and switched on or off, a duel's start, and its end when one player
// leaves. The application controller's duel members forward here.
#include <cstdint>
#include <string>

#include "core/controller_parts.hpp"

namespace hf {

class LoginManager;

class DuelGate final : public parts::Duels {
 public:
  explicit DuelGate(LoginManager& lm) : lm_(lm) {}
  void RegisterRoomOperations() override;
  bool UpdateLockCovers() override;
  void CreateRoom() override;
  void SendOnline() override;
  void OpenListenRoom() override;
  void CloseListenRoom() override;
  void CheckQuizOn() override;
  void OnApplicationFocus(bool focus) override;
  void VsAc() override;
  void Lobby() override;
  void InviteReceived() override;
  void InviteEnd() override;
  void AnswerInvite(bool isAccepted) override;
  void DuelInviteRejected() override;
  void CancelInvite() override;
  bool DuelStartUnderWay() const override;
  void DuelStarting() override;
  void SetStatus(bool open) override;
  void CheckAvailable() override;
  void MakeAvailable() override;
  void RejectAllinvites() override;
  void OpDuelLeft() override;
  void ChangeState() override;
  void RegisterDuelResultOperations() override;

 private:
  LoginManager& lm_;
};

}  // namespace hf
