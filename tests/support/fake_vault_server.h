/*
 * Holds the state of the pw_vault procedure for one account, so the fake clients of several
 * devices can share it once serve has pointed each client at answer. answer dispatches on p_action
 * and knows the caller by p_device. Its set of registered devices decides who may recover without
 * proof and who may approve a pairing. A pairing runs as request by the new device, then
 * lookup_approval and approve by a registered device, then poll and claim by the new device again.
 */
#pragma once

#include "core/common/errors.h"
#include "support/fake_backend_client.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace pw::test {

// The vault procedure's memory for one account, shared by the fake clients of several devices: the vault record,
// registered devices and pairing requests. Refusals are thrown as the backend's error answers.
class FakeVaultServer {
public:
    std::optional<Json> vault; // {"envelope", "public_keys", "revision"}
    std::set<std::string> devices;
    std::map<std::string, Json> pairings; // request id → {"device", "name", "platform", "challenge", "envelope"}
    std::map<std::string, std::string> nonces; // device → the nonce of its last recovery challenge

    // Answers every client's calls from this memory.
    void serve(FakeBackendClient& client)
    {
        client.answer = [this](const FakeBackendClient::Call& call) { return answer(call); };
    }

    Json answer(const FakeBackendClient::Call& call)
    {
        // The parameters are read with defaults before the name check, so a call without them sees
        // empty text or an empty object.
        const std::string device = call.parameters.value("p_device", "");
        const std::string action = call.parameters.value("p_action", "");
        const Json data = call.parameters.value("p_data", Json::object());
        // Other procedures answer null.
        if (call.name != "pw_vault")
            return nullptr;
        if (action == "read")
            return vault ? *vault : Json();
        // The device list is always empty here.
        if (action == "devices")
            return Json::array();
        if (action == "initialize") {
            if (vault)
                refuse("P0001", "version_conflict");
            // Initializing registers the calling device, so it can approve pairings without
            // recovering; a second initialize is refused.
            vault = Json::object();
            (*vault)["envelope"] = data["envelope"];
            (*vault)["public_keys"] = data["public_keys"];
            (*vault)["revision"] = 1;
            devices.insert(device);
            return nullptr;
        }
        if (action == "recover_challenge") {
            // The right side is evaluated before the entry is made, so with no nonces stored the
            // first device gets nonce-1; asking again replaces it with nonce-2.
            nonces[device] = "nonce-" + std::to_string(nonces.size() + 1);
            Json answer = Json::object();
            answer["nonce"] = nonces[device];
            return answer;
        }
        // A registered device recovers without proof. Any other device needs a stored nonce, that
        // same nonce in data and a non-empty signature, and is registered once it passes.
        if (action == "recover") {
            // A new device must answer its nonce with a signature (the real server checks it).
            if (!devices.count(device)
                && (!nonces.count(device) || data.value("nonce", "") != nonces[device]
                    || data.value("signature", "").empty()))
                refuse("P0001", "proof_invalid");
            devices.insert(device);
            return nullptr;
        }
        if (action == "rotate_recovery") {
            // The revision is checked optimistically: rotating against revision 1 succeeds and
            // leaves 2, and a second rotation still sending 1 is refused. public_keys stays as
            // initialized.
            if (!vault || data["revision"] != (*vault)["revision"])
                refuse("P0001", "version_conflict");
            (*vault)["envelope"] = data["envelope"];
            (*vault)["revision"] = (*vault)["revision"].get<int>() + 1;
            return nullptr;
        }
        if (action == "request") {
            Json pairing = Json::object();
            pairing["device"] = device;
            pairing["name"] = data["name"];
            pairing["platform"] = data["platform"];
            pairing["challenge"] = data["challenge"];
            pairing["envelope"] = nullptr;
            // A request with an id already in use replaces that pairing and resets its envelope to
            // null.
            pairings[data["id"].get<std::string>()] = pairing;
            return nullptr;
        }
        if (action == "poll" || action == "claim") {
            const Json& pairing = pairingOf(data);
            // Only the requesting device may poll or claim. poll gives null until approve has
            // stored an envelope, and claim registers the device whether or not one was stored.
            if (pairing["device"] != device)
                refuse("P0001", "gone");
            if (action == "poll")
                return pairing["envelope"];
            devices.insert(device);
            return nullptr;
        }
        if (action == "lookup_approval" || action == "approve") {
            // refuse maps 42501 to status 403; every other refusal is 400.
            if (!devices.count(device))
                refuse("42501", "device_required");
            // A reference, so approve writes the envelope into the stored pairing itself.
            Json& pairing = pairingOf(data);
            if (pairing["device"] != data["target"])
                refuse("P0001", "invalid_device");
            if (action == "lookup_approval") {
                Json answer = Json::object();
                answer["name"] = pairing["name"];
                answer["platform"] = pairing["platform"];
                answer["challenge"] = pairing["challenge"];
                return answer;
            }
            // The approver must send back the same challenge the requester stored.
            if (pairing["challenge"] != data["challenge"])
                refuse("P0001", "pairing_code_invalid");
            pairing["envelope"] = data["envelope"];
            return nullptr;
        }
        refuse("P0001", "invalid_data");
    }

private:
    [[noreturn]] static void refuse(const std::string& code, const std::string& message)
    {
        throw BackendError(code, message, "", "", code == "42501" ? 403 : 400);
    }
    Json& pairingOf(const Json& data)
    {
        const auto found = pairings.find(data.value("id", ""));
        if (found == pairings.end())
            refuse("P0001", "gone");
        return found->second;
    }
};

} // namespace pw::test
