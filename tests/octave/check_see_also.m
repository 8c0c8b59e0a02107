function check_see_also(name, text, names)
% The help text `text` of function `name` has a "See also" line naming
% every other function of `names` (in capitals); an error says which one
% is missing.
see_also = regexp(text, '(?m)^\s*See also ([^\n]*)', 'tokens', 'once');
if isempty(see_also)
    error('%s: help has no "See also" line.', name);
end
for sibling = setdiff(names, {name})
    if isempty(strfind(see_also{1}, upper(sibling{1})))
        error('%s: "See also" does not name %s.', name, upper(sibling{1}));
    end
end
end
