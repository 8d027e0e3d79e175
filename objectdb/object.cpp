#include "object.h"

#include <algorithm>
#include <iostream>
#include <sstream>

#include "definition.h"
#include "diagnostics.h"
#include "ttx.h"

namespace tulve {

bool Object::initialised = false;
std::vector<Object*> Object::s_buckets(Object::FIRST_BUCKETS);
size_t Object::s_count = 0;
DependentList* Object::_reservedep = nullptr;

namespace {

// Runs of operations on one object are common, so the object found last is tried first.
Object* lastFound = nullptr;

// Readers by object, then key, all four words of each.
bool before(const Dependent& l, const Dependent& r) {
    if (l.object != r.object) return l.object < r.object;
    return l.key < r.key;
}

bool same(const Dependent& l, const Dependent& r) { return l.object == r.object && l.key == r.key; }

} // namespace

// Handlers -----------------------------------------------------------------

Triggerable::Triggerable() { m_oid.SetTriggerable(this); }

Triggerable::~Triggerable() {
    const OID notifier = m_oid;
    notifier.SetTriggerable(nullptr);
}

void Triggerable::OnTrigger(const OID&, const OID&, const OID&, const OID&) { Diagnostics::warning("No trigger handler"); }

// The object table ---------------------------------------------------------

void Object::Init() {
    _reservedep = new DependentList;
    initialised = true;
    for (const OID& id : {Local, Global, True, False}) Find(id);
}

void Object::Final() {
    initialised = false;
    lastFound = nullptr;
    AttributeTable::releasingAll();
    for (Object* head : s_buckets) {
        while (head) {
            Object* next = head->m_next;
            delete head;
            head = next;
        }
    }
    s_buckets.assign(FIRST_BUCKETS, nullptr);
    s_count = 0;
    delete _reservedep;
    _reservedep = nullptr;
    AttributeTable::releaseAll();
}

Object* Object::Find(const OID& id) {
    if (lastFound && lastFound->m_id == id) return lastFound;
    Object*& head = bucketOf(id);
    for (Object* o = head; o; o = o->m_next) {
        if (o->m_id == id) return lastFound = o;
    }
    auto* o = new Object(id);
    o->m_next = head;
    head = o;
    if (++s_count > s_buckets.size()) growTable();
    return lastFound = o;
}

// Word b takes no part in equality, so none here. Made objects are counted in word d, so
// they spread over the buckets evenly; the other words keep kinds of one number apart.
Object*& Object::bucketOf(const OID& id) {
    const uint32_t hash = id.d ^ id.c * 0x9E3779B1u ^ id.a * 0x85EBCA77u;
    return s_buckets[hash & (s_buckets.size() - 1)];
}

void Object::growTable() {
    std::vector<Object*> old(2 * s_buckets.size(), nullptr);
    old.swap(s_buckets);
    for (Object* o : old) {
        while (o) {
            Object* next = o->m_next;
            Object*& head = bucketOf(o->m_id);
            o->m_next = head;
            head = o;
            o = next;
        }
    }
}

void Object::Remove(const OID& id) {
    for (Object** link = &bucketOf(id); *link; link = &(*link)->m_next) {
        Object* gone = *link;
        if (gone->m_id != id) continue;
        *link = gone->m_next;
        --s_count;
        if (lastFound == gone) lastFound = nullptr;
        delete gone;
        return;
    }
}

Object::~Object() {
    // Most objects hold plain values only: their attributes need not be visited.
    for (AttributeBase* attr = m_attributes.hasStates() ? m_attributes.first() : nullptr; attr;
         attr = AttributeTable::next(attr)) {
        if (const AttributeState* state = AttributeTable::stateIfAny(attr)) {
            delete state->dependents;
            delete state->definition;
        }
    }
    delete m_default;
    delete m_dependents;
}

// Attributes ---------------------------------------------------------------

AttributeBase* Object::attribute(const OID& key) const { return m_attributes.find(key); }

AttributeBase* Object::createAttribute(const OID& key) { return m_attributes.add(key); }

OID Object::Get(const OID& key) const {
    if (m_text) return textGet(key);
    const AttributeBase* attr = attribute(key);
    return attr ? attr->value : OID();
}

void Object::Set(const OID& key, const OID& value) {
    if (m_id == Null) return; // Null holds nothing, whoever writes to it
    expandText();
    // Copies: the caller's places may change while handlers run.
    const OID k = key, v = value;
    if (k == All) {
        delete m_default;
        m_default = new Definition;
        (*m_default)(v);
    }
    if (AttributeBase* attr = attribute(k)) {
        const OID old = attr->value;
        attr->pending = 0;
        if (v == old) return;
        attr->value = v;
        if (m_handler) m_handler->OnTrigger(m_id, k, old, v);
        notifyDependents(attr);
        return;
    }
    createAttribute(k)->value = v;
    if (m_handler) m_handler->OnTrigger(m_id, k, OID(), v);
}

void Object::Define(const OID& key, Definition* definition) {
    if (m_id == Null) {
        delete definition; // owned by the store, which keeps nothing on Null
        return;
    }
    expandText();
    if (key == All) {
        if (m_default != definition) delete m_default;
        m_default = definition;
        return;
    }
    AttributeBase* attr = attribute(key);
    if (!attr) attr = createAttribute(key);
    AttributeState& state = m_attributes.state(attr);
    if (state.definition != definition) delete state.definition;
    state.definition = definition;
    const OID id = m_id;
    id.Notify(key);
}

Definition* Object::GetDefinition(const OID& key) const {
    const AttributeBase* attr = attribute(key);
    if (!attr) return m_default;
    const AttributeState* state = AttributeTable::stateIfAny(attr);
    return state ? state->definition : nullptr;
}

bool Object::withinEvaluationBound(AttributeBase* attr, AttributeState& state) {
    const uint32_t evaluations = state.evaluations.next();
    if (evaluations <= MAX_EVALUATIONS) return true;
    if (evaluations == MAX_EVALUATIONS + 1) {
        std::ostringstream text;
        text << "the definition of " << m_id << "(" << attr->key << ") keeps re-triggering itself; stopped after "
             << MAX_EVALUATIONS << " re-evaluations";
        Diagnostics::error(text.str());
    }
    return false;
}

void Object::Notify(const OID& key) {
    expandText();
    AttributeBase* attr = attribute(key);
    if (!attr || attr->pending) return;
    AttributeState* state = AttributeTable::stateIfAny(attr);
    Definition* definition = state ? state->definition : nullptr;
    if (definition && !withinEvaluationBound(attr, *state)) {
        // Evaluated but not stored: the definition registers again as a reader of what
        // it reads, so that a later change (in another operation) brings it up to date.
        definition->Evaluate(m_id, attr->key, false);
        return;
    }
    attr->pending = 1;
    if (!definition) return;
    const OID k = attr->key;
    const OID result = definition->Evaluate(m_id, k, false);
    const OID id = m_id;
    id.Set(k, result);
}

// Texts ---------------------------------------------------------------------

bool Object::holdText(std::string text) {
    if (m_id == Null || m_text || m_attributes.size() != 0 || m_handler || m_default || m_dependents) return false;
    m_text = std::make_unique<std::string>(std::move(text));
    return true;
}

OID Object::textGet(const OID& key) const {
    if (key == Size) return OID(static_cast<int>(m_text->size()));
    // A number key, whatever its word b, as equality ignores that word.
    if (key.a == 0 && key.c == 1 && key.d < m_text->size()) return OID::FromChar((*m_text)[key.d]);
    return OID();
}

// The characters become attributes in the order a text filled one by one would have
// made them, so that iteration sees the same order.
void Object::expandText() {
    if (!m_text) return;
    const std::unique_ptr<std::string> text = std::move(m_text);
    for (size_t i = 0; i < text->size(); ++i) {
        createAttribute(OID(static_cast<int>(i)))->value = OID::FromChar((*text)[i]);
    }
    createAttribute(Size)->value = OID(static_cast<int>(text->size()));
}

// Dependents ---------------------------------------------------------------

void DependentList::add(const Dependent& dependent) {
    if (m_ordered == m_items.size()) {
        if (!m_items.empty() && same(m_items.back(), dependent)) return;
        if (m_items.empty() || before(m_items.back(), dependent)) {
            m_items.push_back(dependent);
            m_ordered = m_items.size();
            return;
        }
    }
    m_items.push_back(dependent);
    // Sorting each time the list has doubled keeps repeats from piling up, while each
    // reader's share of the sorting stays small.
    const size_t SMALL = 16;
    if (m_items.size() > std::max(SMALL, 2 * m_ordered)) order();
}

const std::vector<Dependent>& DependentList::ordered() {
    if (m_ordered != m_items.size()) order();
    return m_items;
}

void DependentList::clear() {
    m_items.clear();
    m_ordered = 0;
}

void DependentList::order() {
    std::sort(m_items.begin(), m_items.end(), before);
    m_items.erase(std::unique(m_items.begin(), m_items.end(), same), m_items.end());
    m_ordered = m_items.size();
}

void Object::notifyAll(DependentList& list) {
    for (const Dependent& dep : list.ordered()) dep.object.Notify(dep.key);
}

void Object::notifyDependents(AttributeBase* attr) {
    // Raised from 0, the processor's depth makes the notifications below queue; the
    // queue is drained afterwards.
    const bool outermost = ttx::depth() == 0;
    if (outermost) ttx::enterProcessor();
    if (m_dependents && !m_dependents->empty()) notifyAll(*m_dependents);
    AttributeState* state = AttributeTable::stateIfAny(attr);
    if (state && state->dependents && !state->dependents->empty()) {
        // One-shot: a definition that still reads this attribute registers again
        // when it is re-evaluated.
        DependentList* list = state->dependents;
        state->dependents = _reservedep ? _reservedep : new DependentList;
        _reservedep = nullptr;
        notifyAll(*list);
        list->clear();
        if (_reservedep) {
            delete list;
        } else {
            _reservedep = list;
        }
    }
    if (outermost) {
        ttx::leaveProcessor();
        ttx::ProcessTransactions(nullptr);
    }
}

// Null never changes, so nothing needs to hear of it.
void Object::AddDependent(const OID& object, const OID& key) {
    if (m_id == Null) return;
    expandText();
    if (!m_dependents) m_dependents = new DependentList;
    m_dependents->add(Dependent{object, key});
}

void Object::AddDependent(const OID& readKey, const OID& object, const OID& key) { addReader(readKey, object, key); }

OID Object::Read(const OID& readKey, const OID& object, const OID& key) {
    const AttributeBase* attr = addReader(readKey, object, key);
    return attr ? attr->value : Get(readKey);
}

AttributeBase* Object::addReader(const OID& readKey, const OID& object, const OID& key) {
    if (readKey == Null || m_id == Null) return nullptr;
    expandText();
    AttributeBase* attr = attribute(readKey);
    if (!attr) attr = createAttribute(readKey);
    AttributeState& state = m_attributes.state(attr);
    if (!state.dependents) state.dependents = new DependentList;
    state.dependents->add(Dependent{object, key});
    return attr;
}

// Iteration ----------------------------------------------------------------

OID Object::First() {
    expandText();
    m_cursor = m_attributes.first();
    return Next();
}

OID Object::Next() {
    if (!m_cursor) return OID();
    const OID key = m_cursor->key;
    m_cursor = AttributeTable::next(m_cursor);
    return key;
}

} // namespace tulve
