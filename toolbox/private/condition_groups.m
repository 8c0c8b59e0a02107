function [groups, keys] = condition_groups(pred)
% The display conditions (experimental condition, display, masked) of the
% predictions PRED, in order of first appearance: GROUPS{i} lists the
% indices into PRED of condition i, sorted by exposure duration; KEYS{i}
% names it.
keys = {};
groups = {};
for i = 1:numel(pred)
    key = sprintf('%s|%d|%s', pred(i).display, logical(pred(i).masked), experimental_condition(pred(i)));
    j = find(strcmp(keys, key), 1);
    if isempty(j)
        keys{end + 1} = key;
        groups{end + 1} = i;
    else
        groups{j}(end + 1) = i;
    end
end
for j = 1:numel(groups)
    [~, order] = sort([pred(groups{j}).exposure]);
    groups{j} = groups{j}(order);
end
end

function label = experimental_condition(p)
label = '';
if isfield(p, 'condition')
    label = char(p.condition);
end
end
