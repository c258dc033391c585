// Avahi's threaded poll runs the client on a thread of its own; every call
// from outside that thread holds the poll's lock. The entry group is made
// when the daemon runs, and made again after a name collision.
#include "platform/net/NSNetService.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/thread-watch.h>

#include "platform/net/HTTPLog.h"

struct NSNetServiceCallbacks {
  static void client(AvahiClient* client, AvahiClientState state, void* self) {
    static_cast<NSNetService*>(self)->clientChanged(client, int(state));
  }
  static void group(AvahiEntryGroup* group, AvahiEntryGroupState state, void* self) {
    static_cast<NSNetService*>(self)->groupChanged(group, int(state));
  }
};

NSNetService::NSNetService(std::string domain, std::string type, std::string name, uint16_t port)
    : domain_(std::move(domain)), type_(std::move(type)), name_(std::move(name)), port_(port) {
  if (!type_.empty() && type_.back() == '.') type_.pop_back();
}

NSNetService::~NSNetService() { stop(); }

bool NSNetService::publish() {
  if (poll_) return true;
  poll_ = avahi_threaded_poll_new();
  if (!poll_) return false;
  int error = 0;
  client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AvahiClientFlags(0), NSNetServiceCallbacks::client,
                             this, &error);
  if (!client_) {
    HTTPLog::log("Bonjour publishing unavailable: %s", avahi_strerror(error));
    avahi_threaded_poll_free(poll_);
    poll_ = nullptr;
    return false;
  }
  avahi_threaded_poll_start(poll_);
  return true;
}

void NSNetService::stop() {
  if (!poll_) return;
  avahi_threaded_poll_stop(poll_);
  if (group_) avahi_entry_group_free(group_);
  group_ = nullptr;
  avahi_client_free(client_);
  client_ = nullptr;
  avahi_threaded_poll_free(poll_);
  poll_ = nullptr;
  published_ = false;
}

void NSNetService::clientChanged(AvahiClient* client, int state) {
  if (state == AVAHI_CLIENT_S_RUNNING) {
    addService(client);
  } else if (state == AVAHI_CLIENT_FAILURE) {
    HTTPLog::log("Bonjour publishing failed: %s", avahi_strerror(avahi_client_errno(client)));
    published_ = false;
  } else if (state == AVAHI_CLIENT_S_COLLISION || state == AVAHI_CLIENT_S_REGISTERING) {
    if (group_) avahi_entry_group_reset(group_);
    published_ = false;
  }
}

void NSNetService::groupChanged(AvahiEntryGroup* group, int state) {
  if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
    published_ = true;
    HTTPLog::log("Bonjour published %s \"%s\" on port %u", type_.c_str(), name_.c_str(), unsigned(port_));
  } else if (state == AVAHI_ENTRY_GROUP_COLLISION) {
    char* other = avahi_alternative_service_name(name_.c_str());
    name_ = other;
    avahi_free(other);
    addService(avahi_entry_group_get_client(group));
  } else if (state == AVAHI_ENTRY_GROUP_FAILURE) {
    HTTPLog::log("Bonjour publishing failed: %s",
                 avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
  }
}

void NSNetService::addService(AvahiClient* client) {
  if (name_.empty()) name_ = avahi_client_get_host_name(client) ? avahi_client_get_host_name(client) : "Inkmoor";
  if (!group_) group_ = avahi_entry_group_new(client, NSNetServiceCallbacks::group, this);
  if (!group_) return;
  avahi_entry_group_reset(group_);
  int error = 0;
  for (int tries = 0; tries < 10; ++tries) {
    error = avahi_entry_group_add_service(group_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                          name_.c_str(), type_.c_str(), domain_.empty() ? nullptr : domain_.c_str(),
                                          nullptr, port_, nullptr);
    if (error != AVAHI_ERR_COLLISION) break;
    char* other = avahi_alternative_service_name(name_.c_str());
    name_ = other;
    avahi_free(other);
  }
  if (error < 0 || avahi_entry_group_commit(group_) < 0) {
    HTTPLog::log("Bonjour publishing failed: %s", avahi_strerror(error < 0 ? error : avahi_client_errno(client)));
  }
}
